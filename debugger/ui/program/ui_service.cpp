/*
 * Shows modal Qt dialogs and turns their results into plain standard C++ values. Text crosses as
 * UTF-8 in both directions, and a cancelled file or model dialog comes back as nullopt, so callers
 * need not handle Qt types beyond the parent widget. The file dialogs share one path that rewrites
 * the filters and joins them into a single string. Each call returns only after the user has
 * answered, but a nested event loop runs meanwhile, so timers and posted calls can run before it
 * returns.
 */
#include "debugger/ui/program/ui_service.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QVBoxLayout>

namespace calcdbg {

namespace {

// A filter as the file dialog matches it. The dialog reads the patterns in
// the filter's last parentheses, apart at blanks; a filter that separates
// them with ';' ("Ram Program (*.q5?;*.k5?)") would match nothing, so it
// keeps its own text and gets them again, apart at blanks, behind it.
QString DialogFilter(const std::string& filter) {
  QString f = QString::fromStdString(filter);
  const qsizetype open = f.lastIndexOf(QLatin1Char('('));
  // Without a closing parenthesis at the very end there is no pattern list to rewrite, so the text
  // goes through as it is.
  if (open < 0 || !f.endsWith(QLatin1Char(')'))) return f;
  // For "Ram Program (*.q5?;*.k5?)" open is 12 and the size 25, so this takes 11 characters from
  // 13, "*.q5?;*.k5?"; the result ends in "(*.q5?;*.k5?) (*.q5? *.k5?)".
  QString patterns = f.mid(open + 1, f.size() - open - 2);
  if (!patterns.contains(QLatin1Char(';'))) return f;
  patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
  return f + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

QString JoinFilters(const std::vector<std::string>& filters) {
  QStringList list;
  for (const auto& f : filters) list << DialogFilter(f);
  // Qt separates whole filters with two semicolons, which is why each one is converted before the
  // join.
  return list.join(QStringLiteral(";;"));
}

}  // namespace

void QtUiService::Message(QWidget* parent, const std::string& text) {
  QMessageBox::information(parent, QApplication::applicationName(), QString::fromStdString(text));
}

void QtUiService::ErrorMessage(QWidget* parent, const std::string& text) {
  QMessageBox::warning(parent, QStringLiteral("Error"), QString::fromStdString(text));
}

bool QtUiService::AskYesNo(QWidget* parent, const std::string& text) {
  // Any result but Yes counts as false, including closing the box.
  return QMessageBox::question(parent, QApplication::applicationName(), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

Answer QtUiService::AskYesNoCancel(QWidget* parent, const std::string& text) {
  // Escape and the window's close button mean Cancel.
  switch (QMessageBox::question(parent, QApplication::applicationName(), QString::fromStdString(text),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes: return Answer::kYes;
    case QMessageBox::No: return Answer::kNo;
    default: return Answer::kCancel;
  }
}

std::optional<std::string> QtUiService::OpenFileName(QWidget* parent, const std::string& title,
                                                     const std::vector<std::string>& filters) {
  const QString name = QFileDialog::getOpenFileName(parent, QString::fromStdString(title), {}, JoinFilters(filters));
  if (name.isEmpty()) return std::nullopt;
  return name.toStdString();
}

std::optional<std::string> QtUiService::OpenFileNameIn(QWidget* parent, const std::string& title,
                                                       const std::vector<std::string>& filters,
                                                       const std::string& folder) {
  const QString name = QFileDialog::getOpenFileName(parent, QString::fromStdString(title),
                                                    QString::fromStdString(folder), JoinFilters(filters));
  if (name.isEmpty()) return std::nullopt;
  return name.toStdString();
}

std::optional<std::string> QtUiService::SaveFileName(QWidget* parent, const std::string& title,
                                                     const std::vector<std::string>& filters,
                                                     const std::string& default_suffix,
                                                     const std::string& proposed) {
  // Built by hand because the static save function takes no default suffix.
  QFileDialog dlg(parent, QString::fromStdString(title), {}, JoinFilters(filters));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  // Added only to a name typed without a suffix.
  dlg.setDefaultSuffix(QString::fromStdString(default_suffix));
  if (!proposed.empty()) {
    // In the proposed file's folder, not wherever the last dialog was.
    const QFileInfo file(QString::fromStdString(proposed));
    // A bare file name resolves to the current working directory. The folder is set first, since
    // selectFile gets only the name.
    dlg.setDirectory(file.absolutePath());
    dlg.selectFile(file.fileName());
  }
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return dlg.selectedFiles().front().toStdString();
}

std::optional<int> QtUiService::ChooseModel(QWidget* parent, const std::vector<std::string>& names) {
  QDialog dlg(parent);
  dlg.setWindowTitle(QStringLiteral("New"));
  auto* layout = new QVBoxLayout(&dlg);
  auto* label = new QLabel(QStringLiteral("&New"), &dlg);
  layout->addWidget(label);
  auto* list = new QListWidget(&dlg);
  label->setBuddy(list);
  for (const auto& n : names) list->addItem(QString::fromStdString(n));
  // Enter accepts the first name at once. With no names the current row stays -1, and the check
  // after exec returns nullopt even on OK.
  list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  if (dlg.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
  // Rows were added in order and are never sorted, so the row is also the index into names.
  return list->currentRow();
}

}  // namespace calcdbg
