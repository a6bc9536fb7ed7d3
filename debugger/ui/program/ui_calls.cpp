#include "debugger/ui/program/ui_calls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define QW_HANDED_OVER(p) __tsan_release(p)
#define QW_TAKEN_OVER(p) __tsan_acquire(p)
#else
#define QW_HANDED_OVER(p) ((void)(p))
#define QW_TAKEN_OVER(p) ((void)(p))
#endif

namespace calcdbg {

namespace {

const QEvent::Type kCall = static_cast<QEvent::Type>(QEvent::registerEventType());

// The call and its guard; the guard is read only on the user-interface
// thread, the one that may destroy it.
class CallEvent final : public QEvent {
 public:
  CallEvent(const QObject* guard, std::function<void()> fn)
      : QEvent(kCall), guarded_(guard != nullptr), guard_(guard), fn_(std::move(fn)) {}
  void Run() {
    if (guarded_ && !guard_) return;  // its object has gone: nothing to act on
    fn_();
  }

 private:
  bool guarded_;
  QPointer<const QObject> guard_;
  std::function<void()> fn_;
};

// Lives on the user-interface thread and runs what is posted to it.
class Receiver final : public QObject {
 public:
  bool event(QEvent* e) override {
    // Taken over before the event is read at all: the queue that carried it
    // is Qt's, which the thread sanitizer does not see.
    QW_TAKEN_OVER(e);
    if (e->type() != kCall) return QObject::event(e);
    static_cast<CallEvent*>(e)->Run();
    return true;
  }
};

Receiver& TheReceiver() {
  static Receiver* receiver = [] {
    auto* r = new Receiver;
    if (QCoreApplication* app = QCoreApplication::instance()) r->moveToThread(app->thread());
    return r;
  }();
  return *receiver;
}

bool OnUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void Post(CallEvent* e) {
  QW_HANDED_OVER(e);
  QCoreApplication::postEvent(&TheReceiver(), e);
}

}  // namespace

void StartUiCalls() { TheReceiver(); }

void PostToUi(const QObject* guard, std::function<void()> fn) { Post(new CallEvent(guard, std::move(fn))); }

void CallOnUi(const std::function<void()>& fn) {
  if (OnUiThread()) {
    fn();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  // Unguarded: this thread waits below until it has run, so everything it
  // reaches outlives it.
  Post(new CallEvent(nullptr, [&] {
    fn();
    std::lock_guard lock(m);
    done = true;
    cv.notify_all();
  }));
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return done; });
}

}  // namespace calcdbg
