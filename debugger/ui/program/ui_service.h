#pragma once
// Every way Calcdbg asks the user something: message boxes, file dialogs and
// the model chooser. The program uses the Qt one; tests install a recording
// double, so no test ever blocks on a modal dialog.
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace calcdbg {

// The answer to a Yes / No / Cancel question.
enum class Answer { kYes, kNo, kCancel };

class UiService {
 public:
  virtual ~UiService() = default;
  virtual void Message(QWidget* parent, const std::string& text) = 0;
  // A message box captioned "Error".
  virtual void ErrorMessage(QWidget* parent, const std::string& text) { Message(parent, text); }
  virtual bool AskYesNo(QWidget* parent, const std::string& text) = 0;
  // A question the user may also back out of (the save question before a
  // simulation ends); closing the box answers Cancel.
  virtual Answer AskYesNoCancel(QWidget* parent, const std::string& text) = 0;
  // filters in the old "Name (*.ext)" form; nullopt when cancelled.
  virtual std::optional<std::string> OpenFileName(QWidget* parent, const std::string& title,
                                                  const std::vector<std::string>& filters) = 0;
  // The same, opened on `folder` (empty: wherever the dialog would open).
  virtual std::optional<std::string> OpenFileNameIn(QWidget* parent, const std::string& title,
                                                    const std::vector<std::string>& filters, const std::string&) {
    return OpenFileName(parent, title, filters);
  }
  // `proposed`: the path the dialog starts with, in its folder (empty: no
  // name, wherever the dialog would open).
  virtual std::optional<std::string> SaveFileName(QWidget* parent, const std::string& title,
                                                  const std::vector<std::string>& filters,
                                                  const std::string& default_suffix, const std::string& proposed) = 0;
  // The names offered by File New, in order; the chosen index or nullopt.
  virtual std::optional<int> ChooseModel(QWidget* parent, const std::vector<std::string>& names) = 0;
};

class QtUiService final : public UiService {
 public:
  void Message(QWidget* parent, const std::string& text) override;
  void ErrorMessage(QWidget* parent, const std::string& text) override;
  std::optional<std::string> OpenFileNameIn(QWidget* parent, const std::string& title,
                                            const std::vector<std::string>& filters, const std::string& folder) override;
  bool AskYesNo(QWidget* parent, const std::string& text) override;
  Answer AskYesNoCancel(QWidget* parent, const std::string& text) override;
  std::optional<std::string> OpenFileName(QWidget* parent, const std::string& title,
                                          const std::vector<std::string>& filters) override;
  std::optional<std::string> SaveFileName(QWidget* parent, const std::string& title,
                                          const std::vector<std::string>& filters, const std::string& default_suffix,
                                          const std::string& proposed) override;
  std::optional<int> ChooseModel(QWidget* parent, const std::vector<std::string>& names) override;
};

}  // namespace calcdbg
