#pragma once
// Shared pieces of the dialog tests: recording prompts, a scripted stand-in
// server, and one QApplication whose settings, class store and search-folder
// list live in a temporary folder (the real server library is registered
// there).
#include <QDialog>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "tools/sealdesk/sign_api.h"
#include "tools/sealdesk/ui/prompts.h"

namespace sealdesk::testing {

class RecordingPrompts final : public SealdeskPrompts {
 public:
  struct Box {
    QString title, text;
    BoxIcon icon;
  };
  std::vector<Box> boxes;  // messages and questions, in order
  std::deque<bool> answers;  // for AskYesNo; No when empty
  std::optional<QString> file, folder;
  std::vector<QString> executed;  // titles of the dialogs run
  std::function<void(QDialog&)> onExec;

  void Message(QWidget*, const QString& title, const QString& text, BoxIcon icon) override {
    boxes.push_back({title, text, icon});
  }
  bool AskYesNo(QWidget*, const QString& title, const QString& text) override {
    boxes.push_back({title, text, BoxIcon::Question});
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<QString> OpenFileName(QWidget*, const QString&) override { return file; }
  std::optional<QString> ChooseFolder(QWidget*) override { return folder; }
  int Exec(QDialog& dialog) override {
    executed.push_back(dialog.windowTitle());
    if (onExec) onExec(dialog);
    return QDialog::Accepted;
  }
};

// A server whose answers the test sets: SignApp gives `code`, GetSearchDir
// the listed folders.
class FakeSign final : public platform::ComObject<FakeSign, ISign> {
 public:
  uint32_t code = 0;
  std::vector<std::string> dirs;
  std::vector<int32_t> modes;

  HRESULT Invoke(int32_t dispid, platform::Variant* args, uint32_t, platform::Variant* result) override {
    using platform::Variant;
    switch (dispid) {
      case kDispMode: modes.push_back(*args[0].AsI4()); return S_OK;
      case kDispSignApp: *result = Variant::I4(static_cast<int32_t>(code)); return S_OK;
      case kDispGetSearchDir: {
        const size_t i = static_cast<size_t>(*args[0].AsI4());
        *result = Variant(Bstr(i < dirs.size() ? dirs[i] : std::string()));
        return S_OK;
      }
      case kDispRemoveSearchDir: *result = Variant::Bool(true); return S_OK;
      case kDispAddSearchDir: *result = Variant::Bool(false); return S_OK;
      default: *result = Variant(Bstr("out.sig")); return S_OK;
    }
  }
};

// The temporary folder of this test binary.
QString TestFolder();
// A first start: no settings, no search folders, the server registered.
void FreshStart();
// Points the class store at an empty file (the server cannot be created) or back.
void HideServer(bool hidden);

}  // namespace sealdesk::testing
