#include "debugger/ui/doc_session.h"

#include <QApplication>
#include <QCursor>

#include "debugger/core/sim_doc.h"
#include "debugger/ui/main_frame.h"
#include "debugger/ui/record_dialogs.h"
#include "debugger/ui/sim_app.h"
#include "debugger/ui/ui_service.h"
#include "sim/keys/calc_keys.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"

namespace calcdbg {

class DocSession::Lcd final : public LcdImageSource {
 public:
  explicit Lcd(Simulator& sim) : sim_(sim) {}
  bool HasImage() const override { return true; }
  bool DisplayOn() const override { return sim_.m_lcd.IsDisplayOn(); }
  LcdImage Snapshot() const override { return sim_.m_lcd.Snapshot(); }

 private:
  Simulator& sim_;
};

DocSession::DocSession(CSimApp& app, std::unique_ptr<Simulator> machine, std::string model_key)
    : app_(app), model_key_(std::move(model_key)) {
  Simulator& sim = *machine;
  session_ = std::make_unique<sim::MachineSession>(std::move(machine), app_);
  doc_ = std::make_unique<CSimDoc>(*session_);
  lcd_ = std::make_unique<class Lcd>(sim);
  keys_ = std::make_unique<keys::CalcKeys>(app_.GetProgramFolder());
}

DocSession::~DocSession() { EndSimulation(); }

AppState DocSession::State() const {
  AppState s;
  s.document = s.simulator = doc_ != nullptr;
  s.running = session_ && session_->IsRunning();
  s.qwk3_menu = model_key_ == "QWK3";
  // The key flags change only on this thread or in a job it waits for.
  if (const Simulator* m = session_ ? session_->Machine() : nullptr) {
    s.playing = m->m_bPlaying.load() != 0;
    s.recording = m->m_bRecording != 0;
    s.paused = m->m_bPaused != 0;
    s.mouse_tracking = m->m_bMouseTracking != 0;
  }
  return s;
}

void DocSession::CloseDocument() {
  if (session_) session_->Stop();
  doc_.reset();
}

void DocSession::EndSimulation() {
  CloseDocument();
  lcd_.reset();
  session_.reset();
}

QWidget* DocSession::Parent() const { return app_.MainFrame(); }

void DocSession::Execute(Cmd id) {
  if (!doc_) return;
  switch (id) {
    case Cmd::kDebugGo: doc_->Go(); break;
    case Cmd::kDebugStop: doc_->Stop(); break;
    case Cmd::kDebugStep: StepCommand(false); break;
    case Cmd::kDebugStepOver: StepCommand(true); break;
    case Cmd::kDebugBreakpoints: {
      CBreakpointDlg dlg(*doc_, app_.Ui(), Parent());
      dlg.exec();
      break;
    }
    case Cmd::kDebugWatchpoints: {
      CAddrWatchDlg dlg(*doc_, app_.Ui(), Parent());
      dlg.exec();
      break;
    }
    default: break;
  }
}

// Step, and Step Over of anything but a call: one instruction on the run
// thread, then the views. Step Over of a call runs; its stop notice refreshes.
void DocSession::StepCommand(bool over) {
  ShowCalculatorWindow();
  sim::StopRecord record;
  bool ran = false;
  const bool stepped = over ? doc_->StepOver(&ran, &record) : doc_->Step(&record);
  if (!stepped || ran) return;
  if (!record.message.empty()) app_.Ui().Message(Parent(), record.message);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Refresh();
  QApplication::restoreOverrideCursor();
}

void DocSession::Refresh() {
  doc_->RefreshBankInfo();
  if (refresh_) refresh_();
}

void DocSession::OnSimStopped() {
  if (!doc_) return;
  Refresh();
}

LcdImageSource* DocSession::Lcd() { return lcd_.get(); }

TraceSources DocSession::Trace() {
  if (!doc_) return {};
  Simulator* sim = session_->Machine();
  return {&doc_->TraceOptions(), &sim->m_flash, &sim->m_ram, doc_->AppPath(), {}};
}

void DocSession::SetModified() {
  if (doc_) doc_->SetModifiedFlag();
}

}  // namespace calcdbg
