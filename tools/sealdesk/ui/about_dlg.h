#pragma once
#include <QDialog>

namespace sealdesk {

// "About Sealdesk": the program icon, its name and version, OK.
class CSealdeskAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSealdeskAboutDlg(QWidget* parent = nullptr);
};

}  // namespace sealdesk
