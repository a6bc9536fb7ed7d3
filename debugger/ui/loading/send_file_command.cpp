#include "debugger/ui/loading/send_file_command.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

#include "debugger/core/loading/link_file_sender.h"
#include "debugger/ui/program/ui_calls.h"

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

  QEventLoop loop;
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread worker([&] {
    ok = application ? sender.SendApplication(path) : sender.SendRamProgram(path);
    done.store(true);
    PostToUi([&loop] { loop.quit(); });
  });
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &dlg, [&] {
    if (!sender.Cancelled()) dlg.setValue(sender.Percent());
  });
  tick.start(50);
  dlg.show();
  if (!done.load()) loop.exec();
  worker.join();
  return ok;
}

}  // namespace calcdbg
