/*
 * Builds the whole box in the constructor: a row with the icon and the version text, and below it
 * an OK button that closes the dialog. Qt's parent chain owns the widgets and layouts, so nothing
 * here deletes them.
 */
#include "tools/sealdesk/ui/about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "tools/sealdesk/ui/artwork.h"

namespace sealdesk {

CSealdeskAboutDlg::CSealdeskAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Sealdesk"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout();
  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(32, 32));
  row->addWidget(icon);
  row->addWidget(new QLabel(QStringLiteral("Sealdesk Version 1.0"), this), 1);
  layout->addLayout(row);
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  layout->addWidget(ok);
  connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

}  // namespace sealdesk
