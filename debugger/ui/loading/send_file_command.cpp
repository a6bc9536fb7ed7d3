#include "debugger/ui/loading/send_file_command.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

#include "debugger/core/loading/link_file_sender.h"

namespace calcdbg {

bool RunTransferWithProgress(CLinkFileSender& sender, const std::string& path, bool application,
                             QWidget* parent) {
  QProgressDialog dlg(QString("Sending %1 to the calculator...").arg(QFileInfo(QString::fromStdString(path)).fileName()),
                      "Cancel", 0, 100, parent);
  dlg.setWindowTitle(kSendProgressTitle);
  dlg.setObjectName("sendProgress");
  dlg.setWindowModality(Qt::ApplicationModal);  // nobody steps the machine meanwhile
  dlg.setAutoClose(false);
  dlg.setAutoReset(false);
  dlg.setMinimumDuration(0);
  QObject::connect(&dlg, &QProgressDialog::canceled, &dlg, [&] {
    sender.Cancel();
    dlg.setLabelText("Cancelling...");
    dlg.show();  // stays up until the link module has stopped
  });
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &dlg, [&] {
    if (!sender.Cancelled()) dlg.setValue(sender.Percent());
  });
  tick.start(50);

  // The worker posts nothing: it sets `done` and wakes this thread's event
  // dispatcher, which lives as long as the thread. This thread waits by
  // pumping around `done` itself, so however early or late the transfer
  // ends, nothing is left queued that reaches into this frame.
  QAbstractEventDispatcher* ui = QAbstractEventDispatcher::instance();
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread worker([&] {
    ok = application ? sender.SendApplication(path) : sender.SendRamProgram(path);
    done.store(true);
    if (ui) ui->wakeUp();
  });
  dlg.show();
  while (!done.load()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  worker.join();
  return ok;
}

}  // namespace calcdbg
