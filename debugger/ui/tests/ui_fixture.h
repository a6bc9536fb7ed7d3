#pragma once
// Shared test doubles for the widget tests: a recording user-interface
// service, a simulation whose state the test sets, and a temporary settings
// folder so no test touches the user's own values.
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "debugger/core/views/lcd_image.h"
#include "debugger/ui/document/lifecycle.h"
#include "debugger/ui/program/ui_service.h"

namespace calcdbg::testing {

class RecordingUi final : public UiService {
 public:
  std::vector<std::string> messages;
  std::vector<std::vector<std::string>> model_offers;
  std::optional<int> model_answer;  // what ChooseModel answers
  std::optional<std::string> file_answer;

  // Runs at every message, as it is shown (before the command goes on).
  std::function<void(const std::string&)> on_message;
  void Message(QWidget*, const std::string& text) override {
    messages.push_back(text);
    if (on_message) on_message(text);
  }
  std::deque<bool> yes_no;  // what AskYesNo answers, in order; No when empty
  bool AskYesNo(QWidget*, const std::string& text) override {
    messages.push_back(text);
    if (yes_no.empty()) return false;
    const bool yes = yes_no.front();
    yes_no.pop_front();
    return yes;
  }
  std::deque<Answer> answers;  // for AskYesNoCancel, in order; No when empty
  Answer AskYesNoCancel(QWidget*, const std::string& text) override {
    messages.push_back(text);
    if (answers.empty()) return Answer::kNo;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  // Title and filters of every open dialog shown, in order.
  std::vector<std::pair<std::string, std::vector<std::string>>> open_dialogs;
  std::optional<std::string> OpenFileName(QWidget*, const std::string& title,
                                          const std::vector<std::string>& filters) override {
    open_dialogs.emplace_back(title, filters);
    return file_answer;
  }
  // What SaveFileName answers, in order; file_answer when empty.
  std::deque<std::optional<std::string>> save_names;
  std::vector<std::string> save_proposals;  // the path each save dialog proposed
  std::optional<std::string> SaveFileName(QWidget*, const std::string&, const std::vector<std::string>&,
                                          const std::string&, const std::string& proposed) override {
    save_proposals.push_back(proposed);
    if (save_names.empty()) return file_answer;
    std::optional<std::string> name = save_names.front();
    save_names.pop_front();
    return name;
  }
  std::optional<int> ChooseModel(QWidget*, const std::vector<std::string>& names) override {
    model_offers.push_back(names);
    return model_answer;
  }
};

// A stand-in for the simulations in tests of the frame's own layout (menus,
// tool bars, enabling, the lifecycle commands' order): its state is what the
// test sets, and it has no open simulation, so no command reaches a machine.
// Everything a user sees a command do is tested through the program's own
// simulations instead (simulations_fixture.h).
class FakeLifecycle final : public Lifecycle {
 public:
  AppState state;
  std::string model_key;
  std::vector<std::string> new_models;
  std::vector<std::string> opened;
  int closes = 0, ends = 0;
  std::function<void()> on_close;  // runs inside CloseDocument

  // Opens a document of this model, as File New would.
  void OpenDocumentOf(const std::string& key) {
    state.document = state.simulator = true;
    model_key = key;
    const DebuggerModel* model = FindDebuggerModel(key);
    state.qwk3_menu = model && model->pauseItem;
  }

  // What SaveModified answers (false: the user kept the document).
  bool save_modified = true;
  int save_questions = 0;

  AppState State() const override { return state; }
  bool SaveModified() override {
    ++save_questions;
    return save_modified;
  }
  std::string ModelKey() const override { return state.document ? model_key : std::string(); }
  std::string DocumentTitle() const override { return state.document ? "Untitled" : ""; }
  bool NewSimulation(const sim::ModelInfo& m) override {
    new_models.emplace_back(m.key);
    OpenDocumentOf(std::string(m.key));
    return true;
  }
  bool OpenDocument(const std::string& path) override {
    opened.push_back(path);
    return false;
  }
  bool CloseDocument() override {
    ++closes;
    if (on_close) on_close();
    state.document = false;
    return true;
  }
  void EndSimulation() override { ++ends; }
  Simulation* Current() override { return nullptr; }
  sim::Simulator* Machine() override { return nullptr; }
  OpenSimulation* Open() override { return nullptr; }
};

// The folder QSettings writes to for this test binary (fresh per run).
QString SettingsFolder();
// Empties it, so a test starts as a first start.
void ClearSettings();
// A path for a file a test writes, in a folder that goes with the test
// process (inside the settings folder, removed at the end).
std::string TempFilePath(const std::string& name);
// Shows the widget and saves its picture as build/debugger/screenshots/<name>.
void SaveScreenshot(QWidget& w, const char* name);

}  // namespace calcdbg::testing
