/*
 * Implements the prompts with Qt's modal boxes and dialogs, so each call returns only when the
 * user has answered. Empty paths from the browsers are turned into nullopt here, and callers need
 * no test for an empty string.
 */
#include "tools/sealdesk/ui/prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace sealdesk {

void QtPrompts::Message(QWidget* parent, const QString& title, const QString& text, BoxIcon icon) {
  // Information is the fall-through for any value not named here.
  const QMessageBox::Icon qtIcon = icon == BoxIcon::Warning    ? QMessageBox::Warning
                                   : icon == BoxIcon::Critical ? QMessageBox::Critical
                                   : icon == BoxIcon::Question ? QMessageBox::Question
                                                               : QMessageBox::Information;
  QMessageBox box(qtIcon, title, text, QMessageBox::Ok, parent);
  box.exec();
}

bool QtPrompts::AskYesNo(QWidget* parent, const QString& title, const QString& text) {
  // Escape counts as No, the box's only rejecting button, and so gives false.
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtPrompts::OpenFileName(QWidget* parent, const QString& filter) {
  const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> QtPrompts::ChooseFolder(QWidget* parent) {
  const QString path = QFileDialog::getExistingDirectory(parent, QString(), QString(), QFileDialog::ShowDirsOnly);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

int QtPrompts::Exec(QDialog& dialog) { return dialog.exec(); }

}  // namespace sealdesk
