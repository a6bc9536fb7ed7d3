// Sealdesk: one dialog that pads and signs applications through the signing
// server "Sealdesk.Sign" (register the server library first, see README).
#include <QApplication>

#include "tools/sealdesk/ui/prompts.h"
#include "tools/sealdesk/ui/sealdesk_dlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Quellwyn"));
  QApplication::setApplicationName(QStringLiteral("Sealdesk"));
  sealdesk::QtPrompts prompts;
  sealdesk::CSealdeskDlg dlg(prompts);
  dlg.exec();
  return 0;
}
