#pragma once
// DocSession: the shell's seam (SimSession) over one machine session and its
// document. It carries out the run control commands (Go, Stop, Step, Step
// Over) through the document and opens the Breakpoints and Address Watch
// dialogs; the simulation lifecycle (File New, Open, Close) builds one of
// these for each document it opens.
//
// Threads: every call on the user-interface thread. The run thread's stop
// notice reaches the main frame through CSimApp (its SessionHost), which calls
// OnSimStopped here.
#include <functional>
#include <memory>
#include <string>

#include "debugger/ui/sim_session.h"

class Simulator;
class QWidget;

namespace sim {
class MachineSession;
}

namespace calcdbg {

class CSimApp;
class CSimDoc;
class UiService;

class DocSession final : public SimSession {
 public:
  // A new document over `machine` of the model `model_key`; the session's
  // stop notices go to `app`.
  DocSession(CSimApp& app, std::unique_ptr<Simulator> machine, std::string model_key);
  ~DocSession() override;

  CSimDoc& Doc() { return *doc_; }
  sim::MachineSession* Machine() override { return session_.get(); }
  // Called after a step or a stop once the bank information is refreshed
  // (the views repaint).
  void SetRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }

  AppState State() const override;
  std::string ModelKey() const override { return model_key_; }
  std::string DocumentTitle() const override { return "Untitled"; }
  bool NewSimulation(const ModelInfo&) override { return false; }
  bool OpenDocument(const std::string&) override { return false; }
  void CloseDocument() override;
  void EndSimulation() override;
  void Execute(Cmd id) override;
  LcdImageSource* Lcd() override;
  void OnKey(int, bool, bool) override {}
  void SetDisplayShown(bool shown) override { display_shown_ = shown; }
  void OnSimStopped() override;
  TraceSources Trace() override;
  void SetModified() override;
  keys::CalcKeys* Keys() override { return keys_.get(); }

 private:
  class Lcd;
  QWidget* Parent() const;
  void StepCommand(bool over);
  void Refresh();

  CSimApp& app_;
  std::string model_key_;
  std::unique_ptr<sim::MachineSession> session_;
  std::unique_ptr<CSimDoc> doc_;
  std::unique_ptr<class Lcd> lcd_;
  std::unique_ptr<keys::CalcKeys> keys_;
  std::function<void()> refresh_;
  bool display_shown_ = false;
};

}  // namespace calcdbg
