#pragma once
// Every way Sealdesk asks the user something or shows a modal window: message
// boxes, the file and folder browsers and running a dialog. The program uses
// the Qt one; tests install a recording double, so no test blocks on a modal
// window.
#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace sealdesk {

enum class BoxIcon { Information, Warning, Critical, Question };

class SealdeskPrompts {
 public:
  virtual ~SealdeskPrompts() = default;
  virtual void Message(QWidget* parent, const QString& title, const QString& text, BoxIcon icon) = 0;
  // Yes and No, question icon; true for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
  // filter in the "Name (*.ext)" form; nullopt when cancelled.
  virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) = 0;
  virtual std::optional<QString> ChooseFolder(QWidget* parent) = 0;
  // Runs a dialog modally and gives its result.
  virtual int Exec(QDialog& dialog) = 0;
};

class QtPrompts final : public SealdeskPrompts {
 public:
  void Message(QWidget* parent, const QString& title, const QString& text, BoxIcon icon) override;
  bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override;
  std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) override;
  std::optional<QString> ChooseFolder(QWidget* parent) override;
  int Exec(QDialog& dialog) override;
};

}  // namespace sealdesk
