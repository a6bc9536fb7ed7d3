#pragma once
// Work handed to the user-interface thread from any other (the machine's run
// thread, a transfer's worker, the local server's listener): the one way
// Calcdbg posts across threads. The function object is made here, before the
// post, and the post carries the thread sanitizer's happens-before edge with
// it, so a sanitizer build sees the hand-over that Qt's event queue (not
// built with the sanitizer) makes.
//
// Threads: any. PostToUi returns at once; CallOnUi returns when the function
// has run on the user-interface thread (at once when called there). Neither
// holds a lock while the function runs.
#include <functional>

namespace calcdbg {

// Makes the receiver of the posts on the user-interface thread; call it
// there once at start-up (later posts find it made).
void StartUiCalls();

// Runs `fn` on the user-interface thread, later. `fn` must guard what it
// touches against having gone meanwhile (a QPointer, a flag).
void PostToUi(std::function<void()> fn);

// Runs `fn` on the user-interface thread and waits for it. The caller must
// not hold anything the user-interface thread waits for without pumping.
void CallOnUi(const std::function<void()>& fn);

}  // namespace calcdbg
