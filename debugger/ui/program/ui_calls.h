#pragma once
// Work handed to the user-interface thread from any other (the machine's run
// thread, a transfer's worker, the local server's listener): the one way
// Calcdbg posts across threads. The function object is made here, before the
// post, and the post carries the thread sanitizer's happens-before edge with
// it, so a sanitizer build sees the hand-over that Qt's event queue (not
// built with the sanitizer) makes.
//
// The rule for everything posted across threads (docs/ARCHITECTURE.md,
// "Threads and who owns what"): a posted call names the object it acts on,
// its guard, and runs only if the guard still lives when the call's turn
// comes; it never reaches through a reference to something else -- a local
// event loop, a dialog, a stack variable -- that may have gone by then. A
// wait on the user-interface thread for work on another thread never runs an
// event loop that the other thread must quit: it pumps around a condition it
// reads itself (see send_file_command.cpp, sim::MachineSession::RunJob).
//
// Threads: any. PostToUi returns at once; CallOnUi returns when the function
// has run on the user-interface thread (at once when called there). Neither
// holds a lock while the function runs.
#include <functional>

class QObject;

namespace calcdbg {

// Makes the receiver of the posts on the user-interface thread; call it
// there once at start-up (later posts find it made).
void StartUiCalls();

// Runs `fn` on the user-interface thread, later, if `guard` (an object of
// that thread) has not been destroyed by then; otherwise drops it. `guard`
// must live when PostToUi is called, and `fn` may touch only `guard` and
// what `guard` owns (or what it holds by value).
void PostToUi(const QObject* guard, std::function<void()> fn);

// Runs `fn` on the user-interface thread and waits for it (so `fn` may use
// the caller's locals). The caller must not hold anything the
// user-interface thread waits for without pumping.
void CallOnUi(const std::function<void()>& fn);

}  // namespace calcdbg
