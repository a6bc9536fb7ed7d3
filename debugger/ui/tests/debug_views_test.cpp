// The debugger's views over our firmware's machine, stopped in its idle
// loop: what each view shows, what its edits and commands do to the machine
// and the document's breakpoints, and a screenshot of each in the build
// folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFocusEvent>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "debugger/tests/view_fixtures.h"
#include "io/cable/testing/pty_pair.h"
#include "sim/link/cable_bridge.h"
#include "sim/testing/recording_sim_host.h"
#include "debugger/ui/views/cpu_view.h"
#include "debugger/ui/views/debug_views.h"
#include "debugger/ui/views/disasm_view.h"
#include "debugger/ui/tools/io_buffer_dlg.h"
#include "debugger/ui/views/io_port_view.h"
#include "debugger/ui/views/memory_views.h"
#include "debugger/ui/tests/ui_fixture.h"
#include "debugger/ui/views/text_rows_view.h"
#include "sim/hardware/mem_store.h"
#include "sim/link/io_buffer.h"

namespace calcdbg {
namespace {

// The widget is shown and the event queue run first, so that layout and pending updates are done
// before the grab. A failed save ends only this helper: ASSERT_TRUE returns from Shot, the test is
// marked failed and its next line still runs.
void Shot(QWidget& w, const char* name) {
  w.show();
  QApplication::processEvents();
  const QString dir = QStringLiteral(QW_BINARY_DIR "/debugger/screenshots");
  QDir().mkpath(dir);
  ASSERT_TRUE(w.grab().toImage().save(dir + "/" + name));
}

// Every view of a test is built from one ViewContext whose callbacks lead back into this fixture:
// edits count in jobs_, questions collect in questions_, requests to open a frame in opened_, and
// messages in ui_. A test acts on a view and then reads the machine and these records.
class DebugViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_ = simtest::FirmwareFor("QWK5Plus");
    ASSERT_TRUE(fw_.files);
    sim_ = simtest::BootedMachine("QWK5Plus", fw_);
    ASSERT_TRUE(sim_);
    // The job runs at once on the calling thread, so an edit has reached the machine by the time
    // the view's call returns. The count lets a test tell how many times a view touched the
    // machine, even where the written value stays the same.
    vm_ = std::make_unique<ViewMachine>(*sim_, [this](const std::function<void()>& job) {
      ++jobs_;
      job();
      return true;
    });
    ViewContext ctx;
    ctx.machine = vm_.get();
    ctx.breakpoints = &bps_;
    ctx.ui = &ui_;
    ctx.model_key = "QWK5Plus";
    // The answer is whatever confirm_ holds at the moment of the question, so a test can play
    // Cancel and then OK on the same view.
    ctx.confirm = [this](QWidget*, const std::string& q) {
      questions_.push_back(q);
      return confirm_;
    };
    ctx.open_frame = [this](const std::string& title) { opened_.push_back(title); };
    views_ = std::make_unique<CDebugViews>(ctx);
    // With live refresh off the tests call RefreshAll themselves, which lets them tie a decode or
    // a repaint to one known refresh.
    views_->SetLiveRefresh(false);
  }
  template <class T>
  std::unique_ptr<T> Make(const char* title, int w, int h) {
    std::unique_ptr<T> v(dynamic_cast<T*>(views_->Create(title, nullptr)));
    // EXPECT is used because ASSERT can't stand in a function that returns a value. A null result
    // comes back to the caller, which must check it before use.
    EXPECT_TRUE(v) << title;
    if (v) {
      v->resize(w, h);
      v->show();
      QApplication::processEvents();
      views_->RefreshAll();
    }
    return v;
  }

  // Members are destroyed from the bottom up, so views_ goes before the machine, breakpoints and
  // recorders its context points to, and vm_ goes before the simulator it wraps. Keep that order
  // when adding members; the views a test makes are its locals and go earlier still.
  simtest::Firmware fw_;
  std::unique_ptr<sim::Simulator> sim_;
  std::unique_ptr<ViewMachine> vm_;
  int jobs_ = 0;
  testing_fixtures::FakeBreakpoints bps_;
  testing::RecordingUi ui_;
  std::vector<std::string> questions_, opened_;
  bool confirm_ = true;
  std::unique_ptr<CDebugViews> views_;
};

TEST_F(DebugViewsTest, DisassemblyMarksPcAndBreakpointsAndGoesToAddresses) {
  auto view = Make<CDisasmble>("Disassembly", 514, 306);
  ASSERT_TRUE(view);
  DisasmModel& m = view->Model();
  const uint16_t pc = sim_->m_cpu.m_PC;
  ASSERT_GT(m.FindLine(pc), 0);
  EXPECT_EQ(m.Pos(), m.FindLine(pc) - 1) << "the PC line in the second row";
  // Commands take a pixel height, not a row number. With rows of 15 pixels, rowH + 1 is 16, just
  // inside the second row, and 3 * rowH + 1 is 46, just inside the fourth.
  const int rowH = view->fontMetrics().height() + view->fontMetrics().leading();
  EXPECT_TRUE(view->RunCommand(DisasmCommand::kSet, rowH + 1));  // the PC's row
  ASSERT_EQ(bps_.list.size(), 1u);
  EXPECT_EQ(bps_.list[0].address, pc);
  // A second breakpoint is set and then disabled, so the screenshot has one of each state.
  // Clearing the PC's row afterwards must leave this one in the list.
  EXPECT_TRUE(view->RunCommand(DisasmCommand::kSet, 3 * rowH + 1));
  EXPECT_TRUE(view->RunCommand(DisasmCommand::kDisable, 3 * rowH + 1));
  Shot(*view, "disassembly_view.png");
  ASSERT_TRUE(view->findChild<QScrollBar*>()->isVisible());
  EXPECT_TRUE(view->RunCommand(DisasmCommand::kClear, rowH + 1));
  EXPECT_EQ(bps_.list.size(), 1u);
  // Go To Address.
  EXPECT_FALSE(view->GoToAddress(QStringLiteral("zz")));
  EXPECT_FALSE(view->GoToAddress(QString()));
  EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Address value out of range: 0 - FFFF",
                                                     "Address value out of range: 0 - FFFF"}));
  EXPECT_TRUE(view->GoToAddress(QStringLiteral("8000")));
  EXPECT_EQ(m.Pos(), m.FindLine(0x8000) - 1);
  view->GoToPc();
  EXPECT_EQ(m.Pos(), m.FindLine(pc) - 1);
  // A symbol reload decodes every bank again, once.
  int reloads = 1;  // the flag is clear until the byte below is changed
  // The callback hands out a reload only when the counter is 0, and counts each call. Set to 0
  // before a refresh, it gives one reload and stands at 1; a second question in the same refresh
  // would make it 2 and fail the last check.
  views_->Context().take_symbol_reload = [&reloads]() -> std::optional<std::string> {
    if (reloads++) return std::nullopt;
    return std::string();
  };
  // Offset 0x4000 is the start of the second 16K RAM page, the one seen in bank 2 here. Writing
  // through Bytes() goes round the flag that would tell the view to decode that page again, so the
  // first refresh must still show the old line.
  sim_->m_ram.Bytes()[0x4000] = 0x76;  // no written flag: only the reload shows it
  views_->RefreshAll();
  EXPECT_NE(m.LineAt(2, 0).text, "HALT  ") << "bank 2 kept its lines";
  reloads = 0;
  views_->RefreshAll();
  EXPECT_EQ(m.LineAt(2, 0).text, "HALT  ");
  EXPECT_EQ(reloads, 1);
}

// Becoming active, the view decodes again what another view changed (a byte
// typed into memory marks its page written) and keeps its place.
TEST_F(DebugViewsTest, DisassemblyActivationDecodesWhatOtherViewsChanged) {
  auto view = Make<CDisasmble>("Disassembly", 514, 306);
  ASSERT_TRUE(view);
  DisasmModel& m = view->Model();
  ASSERT_TRUE(view->GoToAddress(QStringLiteral("8000")));
  const int32_t pos = m.Pos();
  // The snapshot tells which store and offset lie behind bank 2, so the write lands on the byte
  // shown at 0x8000 whatever page is mapped there.
  const MachineSnapshot snap = vm_->Capture();
  const BankView& bank2 = snap.banks[2];
  ASSERT_NE(bank2.store, nullptr);
  const uint8_t old = bank2.store->Peek(bank2.offset);
  // The new value must differ from the old one, or the check would pass without a new decode. Both
  // 0x76 (HALT) and 0x00 (NOP) are one-byte instructions.
  const uint8_t halt = old == 0x76 ? 0x00 : 0x76;
  ASSERT_TRUE(vm_->WriteRaw(*bank2.store, bank2.offset, halt));
  // The focus event is sent directly and handled before sendEvent returns, so the test doesn't
  // depend on the window system giving the view focus. No RefreshAll follows: the new text can
  // come only from the activation.
  QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(view.get(), &focus);
  EXPECT_EQ(m.LineAt(2, 0).text, halt == 0x76 ? "HALT  " : "NOP");
  EXPECT_EQ(m.Pos(), pos) << "activation does not scroll back to the PC";
  ASSERT_TRUE(vm_->WriteRaw(*bank2.store, bank2.offset, old));
}

// The regions a widget is asked to paint, left of `right` (a scroll bar's
// own repaints reach its parent too).
class PaintLog : public QObject {
 public:
  explicit PaintLog(QWidget* w, int right = INT32_MAX) : right_(right) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    const QRect r = static_cast<QPaintEvent*>(e)->rect();
    if (r.left() < right_) rects.push_back(r);
    return false;
  }
  // True when every paint lay within row `row` of `lineH` pixels.
  bool OnlyRow(int row, int lineH) const {
    for (const QRect& r : rects)
      if (r.top() < row * lineH || r.bottom() >= (row + 1) * lineH) return false;
    return !rects.empty();
  }
  std::vector<QRect> rects;

 private:
  int right_;
};

// A refresh of a machine that changed nothing repaints nothing; a byte
// changed under one shown row repaints that row; the memory map fills its
// list again only when a header changed.
TEST_F(DebugViewsTest, ARefreshRepaintsOnlyWhatChanged) {
  auto dis = Make<CDisasmble>("Disassembly", 514, 306);
  auto ram = Make<CMemView>("Ram", 700, 300);
  auto map = Make<CMemMap>("Memory Map", 340, 248);
  ASSERT_TRUE(dis && ram && map);
  // Paints still pending from showing the three windows are run off before the logs are attached;
  // otherwise they would count as repaints of the refresh under test.
  QApplication::processEvents();
  PaintLog disPaints(dis.get(), dis->findChild<QScrollBar*>()->x()), ramPaints(ram->Rows()->viewport());
  // The item's address serves as its identity: filling the list again would replace the item even
  // if its text came out the same.
  QListWidgetItem* firstApp = map->Apps()->item(0);
  views_->RefreshAll();
  QApplication::processEvents();
  EXPECT_TRUE(disPaints.rects.empty());
  EXPECT_TRUE(ramPaints.rects.empty());
  EXPECT_EQ(map->Apps()->item(0), firstApp) << "the list was not filled again";

  // A one-byte instruction below the PC's row (the second) turns into
  // another one-byte instruction; a byte of the Ram window's first line
  // changes.
  DisasmModel& m = dis->Model();
  const std::vector<DisasmRow> rows = m.VisibleRows(sim_->m_cpu.m_PC, nullptr);
  ASSERT_TRUE(rows.size() > 3 && rows[1].pc);
  int row = -1;
  // The search starts below the PC's row and leaves out the last row, which may be cut off by the
  // window's edge. Two characters in `bytes` are the hex digits of one byte. Swapping one one-byte
  // instruction for another keeps all the rows below in place, so one row alone should be painted.
  for (int r = 2; r + 1 < static_cast<int>(rows.size()) && row < 0; ++r)
    if (rows[static_cast<size_t>(r)].bytes.size() == 2) row = r;
  ASSERT_GE(row, 0) << "no one-byte instruction on the screen";
  // HitTest is given row + 1 for the row that VisibleRows has at index `row`. The hit must lie in
  // flash, since the write below goes there.
  const std::optional<DisasmHit> hit = m.HitTest(row + 1);
  ASSERT_TRUE(hit && hit->ram == 0);
  // Page and address become an offset into the whole flash: page 2 with address 0x4123 gives
  // 0x8000 + 0x0123 = 0x8123.
  const uint32_t at = static_cast<uint32_t>(hit->page) * 0x4000 + (hit->address & 0x3FFF);
  ASSERT_TRUE(vm_->WriteRaw(sim_->m_flash, at, sim_->m_flash.Peek(at) == 0x00 ? 0x76 : 0x00));
  // XOR with a nonzero value changes the byte whatever it held, so there is always something to
  // repaint. Offset 1 lies in the first line of the Ram window, which hasn't been scrolled.
  ASSERT_TRUE(vm_->WriteRaw(sim_->m_ram, 1, static_cast<uint8_t>(sim_->m_ram.Peek(1) ^ 0x5A)));
  views_->RefreshAll();
  QApplication::processEvents();
  const int rowH = dis->fontMetrics().height() + dis->fontMetrics().leading();
  EXPECT_TRUE(disPaints.OnlyRow(row, rowH)) << disPaints.rects.size() << " paints";
  EXPECT_EQ(m.VisibleRows(sim_->m_cpu.m_PC, nullptr)[static_cast<size_t>(row)].text,
            sim_->m_flash.Peek(at) == 0x76 ? "HALT  " : "NOP");
  EXPECT_TRUE(ramPaints.OnlyRow(0, ram->Rows()->LineHeight())) << ramPaints.rects.size() << " paints";

  // One line down: the rows move up in the backing store, the new last
  // rows (the whole one and the partial one under it) are painted.
  disPaints.rects.clear();
  const int32_t rowsShown = m.Rows();
  dis->findChild<QScrollBar*>()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QApplication::processEvents();
  ASSERT_FALSE(disPaints.rects.empty());
  // With 20 rows of 15 pixels, painting may start at 285, the top of the last whole row. Anything
  // above it should have been moved, not drawn again.
  for (const QRect& r : disPaints.rects) EXPECT_GE(r.top(), (rowsShown - 1) * rowH) << "a row that only moved was painted";
  EXPECT_EQ(m.VisibleRows(sim_->m_cpu.m_PC, nullptr).front().address, rows[1].address);
  // What the window shows (the moved rows and the painted ones) is what a
  // whole paint of the view draws.
  const QRect rowsArea(0, 0, dis->findChild<QScrollBar*>()->x(), dis->height());
  // grabWindow reads the pixels the window has now, while grab() makes the widget draw itself
  // afresh. Equality shows that scrolling and partial paints left no stale pixels. Both go to the
  // same format first, as QImage's comparison also depends on the format.
  const QImage onScreen = dis->screen()->grabWindow(dis->winId(), 0, 0, rowsArea.width(), rowsArea.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(onScreen == dis->grab(rowsArea).toImage().convertToFormat(QImage::Format_RGB32));
  const QRect listing(QPoint(0, 0), ram->Rows()->viewport()->size());
  // grabWindow counts from the window's corner, so the listing's own origin has to be mapped to
  // the top-level view first.
  const QPoint corner = ram->Rows()->viewport()->mapTo(ram.get(), QPoint(0, 0));
  EXPECT_TRUE(ram->screen()->grabWindow(ram->winId(), corner.x(), corner.y(), listing.width(), listing.height())
                  .toImage()
                  .convertToFormat(QImage::Format_RGB32) ==
              ram->Rows()->viewport()->grab(listing).toImage().convertToFormat(QImage::Format_RGB32));

  // A header in the first application page.
  const std::vector<uint8_t> header = {0x80, 0x0F, 0, 0, 0, 0, 0x80, 0x43, 'N', 'E', 'W', 0x80, 0x81, 0x01};
  // Flash page 0x15 starts at 0x15 * 0x4000 = 0x54000. The list entry checked below begins with
  // that page number and takes its name from the letters written here.
  for (size_t i = 0; i < header.size(); ++i)
    ASSERT_TRUE(vm_->WriteRaw(sim_->m_flash, 0x15 * 0x4000 + static_cast<uint32_t>(i), header[i]));
  views_->RefreshAll();
  EXPECT_EQ(map->Apps()->item(0)->text(), "0x15  NEW");
}

TEST_F(DebugViewsTest, CpuViewShowsAndEditsRegisters) {
  // A stack pointer near the top of memory gives a short list of known length: (0x10000 - 0xFFF0 +
  // 1) / 2 is 17 / 2, so 8 words. The added 1 keeps a last odd byte as an entry of its own.
  sim_->m_cpu.m_SP = 0xFFF0;
  auto view = Make<CZ80view>("CPU", 560, 300);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->Field(CpuField::kPC)->text().toStdString(), FieldText(CaptureMachine(*sim_).cpu, CpuField::kPC));
  ASSERT_GT(view->Stack()->count(), 0);
  char first[24];
  const uint16_t sp = sim_->m_cpu.m_SP;
  // The Z80 keeps the low byte of a word at the lower address, so the byte at sp + 1 is printed
  // first.
  std::snprintf(first, sizeof first, "%04X : 0x%02X%02X", sp, sim_->m_pGateArray->ReadMemory(sp + 1),
                sim_->m_pGateArray->ReadMemory(sp));
  EXPECT_EQ(view->Stack()->item(0)->text().toStdString(), first);
  EXPECT_EQ(view->Stack()->count(), (0x10000 - sp + 1) / 2);
  Shot(*view, "cpu_view.png");

  QLineEdit* a = view->Field(CpuField::kA);
  a->clear();
  // The register is written on each keystroke, without Enter: one digit already gives 0x03. The
  // "4" then makes 0x34, and the "5" is refused with a message while field and register keep 0x34.
  QTest::keyClicks(a, "3");
  EXPECT_EQ(sim_->m_cpu.m_reg[7], 0x03);
  QTest::keyClicks(a, "45");  // "34", then a third digit
  EXPECT_EQ(ui_.messages.back(), "Please enter an two-digit hexidecimal quantity.");
  EXPECT_EQ(a->text(), "34");
  EXPECT_EQ(sim_->m_cpu.m_reg[7], 0x34);
  // Carry is bit 0 of F, so clicking its box turns 0x40 into 0x41. The refresh first brings the
  // view up to date with the value set behind its back.
  sim_->m_cpu.m_reg[6] = 0x40;
  views_->RefreshAll();
  view->Flag(5)->click();  // Carry
  EXPECT_EQ(sim_->m_cpu.m_reg[6], 0x41);
  EXPECT_EQ(view->Field(CpuField::kF)->text(), "41");
  // Reset: Cancel changes nothing, OK clears registers and output ports.
  sim_->m_cpu.m_IFF1 = 1;
  sim_->m_pGateArray->OutPort(5, 0x22);
  views_->RefreshAll();
  confirm_ = false;
  view->OnReset();
  EXPECT_EQ(sim_->m_pGateArray->GetOutputLatch(5), 0x22);
  confirm_ = true;
  view->OnReset();
  EXPECT_EQ(questions_.back(), "Are you sure you want to reset?");
  EXPECT_EQ(sim_->m_pGateArray->GetOutputLatch(5), 0);
  EXPECT_EQ(sim_->m_cpu.m_PC, 0);
  // The interrupt flip-flop set before the reset survives it, though PC and the port latch are
  // cleared.
  EXPECT_EQ(sim_->m_cpu.m_IFF1, 1);
  EXPECT_TRUE(view->Interrupts()->isChecked());
}

TEST_F(DebugViewsTest, IoPortsPeekAndCommitOneOut) {
  auto view = Make<CIOPortView>("Gatearray IO ports", 560, 420);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->findChildren<QLineEdit*>().size(), 52);
  Shot(*view, "io_ports_view.png");
  // Looking a thousand times changes nothing.
  sim::CLcdDriver& lcd = sim_->m_lcd;
  const auto picture = lcd.Snapshot();
  // Row and column are compared along with the picture, because a read that moved the LCD's
  // address would spoil the next access without changing a pixel.
  const uint8_t row = lcd.m_nRow, column = lcd.m_nColumn;
  for (int i = 0; i < 1000; ++i) views_->RefreshAll();
  EXPECT_EQ(lcd.Snapshot(), picture);
  EXPECT_EQ(lcd.m_nRow, row);
  EXPECT_EQ(lcd.m_nColumn, column);
  // Typing "a5" into the LCD data port's output field: one OUT, on Enter.
  size_t lcdOut = 0;
  // Input and output fields can share a port number, so both properties are needed to pick the
  // right one. The index into IoFields() is also the index FieldEdit takes.
  for (size_t i = 0; i < IoFields().size(); ++i)
    if (IoFields()[i].output && IoFields()[i].port == 0x11) lcdOut = i;
  QLineEdit* e = view->FieldEdit(lcdOut);
  e->setFocus();
  e->selectAll();
  // Writes to the machine go through the fixture's job runner, so the difference in jobs_ is the
  // number of OUTs. The latch alone couldn't show a repeated one.
  const int before = jobs_;
  QTest::keyClicks(e, "a5");
  EXPECT_EQ(jobs_, before) << "no OUT per keystroke";
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_EQ(jobs_, before + 1);
  EXPECT_EQ(sim_->m_pGateArray->GetOutputLatch(0x11), 0xA5);
  EXPECT_NE(lcd.Snapshot(), picture);
  QTest::keyClick(e, Qt::Key_Return);  // unchanged: nothing more
  EXPECT_EQ(jobs_, before + 1);
  // A bad text and an empty field.
  QLineEdit* in2 = view->FieldEdit(1);
  in2->selectAll();
  QTest::keyClicks(in2, "4g");
  QTest::keyClick(in2, Qt::Key_Return);
  EXPECT_EQ(ui_.messages.back(), "Input invalid.");
  // The rejected text stays in the field to be corrected, unlike in the CPU view, where a refused
  // digit is taken back.
  EXPECT_EQ(in2->text(), "4g");
  in2->clear();
  QTest::keyClicks(in2, "41");
  QTest::keyClick(in2, Qt::Key_Return);
  EXPECT_EQ(sim_->m_pGateArray->InPort(0x02), 0x41);
  const int jobs = jobs_;
  in2->selectAll();
  QTest::keyClick(in2, Qt::Key_Delete);
  QTest::keyClick(in2, Qt::Key_Return);
  EXPECT_EQ(jobs_, jobs) << "an empty field writes nothing";
}

TEST_F(DebugViewsTest, MemoryWindowsListEditAndJump) {
  auto ram = Make<CMemView>("Ram", 700, 300);
  // Both windows are the same class over the same store; the title decides whether the bytes or
  // their access flags are listed.
  auto mon = Make<CMemView>("Ram Monitor", 700, 300);
  ASSERT_TRUE(ram && mon);
  EXPECT_EQ(ram->Listing().StoreSize(), 0x8000u);
  EXPECT_GE(ram->Listing().BytesPerLine(), 1);
  // The flags start clear, so the check after typing can tell whether the edit itself marked the
  // byte as accessed.
  sim_->m_ram.ClearMonitor();
  // The upper four digits are the page and the lower four the address in its bank: page 1 with
  // 0x9D00 gives 0x4000 + (0x9D00 & 0x3FFF) = 0x5D00.
  ram->AddressBox()->setText(QStringLiteral("00019D00"));
  ram->OnAddressEntered();
  EXPECT_EQ(ram->CaretOffset(), 0x5D00u);
  // Each character sets half a byte, high half first. After the second one the caret moves on to
  // the next byte, and the address box follows.
  ram->TypeChar('7');
  ram->TypeChar('F');
  EXPECT_EQ(sim_->m_ram.Peek(0x5D00), 0x7F);
  EXPECT_EQ(ram->CaretOffset(), 0x5D01u);
  EXPECT_EQ(ram->AddressBox()->text(), "00019d01 ");
  EXPECT_EQ(sim_->m_ram.GetFlags(0x5D00) & sim::MemStore::kAccessed, 0) << "a raw write marks nothing";
  Shot(*ram, "memory_ram_view.png");
  // A narrower window shows fewer bytes a line from the same first byte.
  const uint32_t firstByte = ram->Listing().TopLine() * static_cast<uint32_t>(ram->Listing().BytesPerLine());
  ram->resize(400, 300);
  QApplication::processEvents();
  const uint32_t n = static_cast<uint32_t>(ram->Listing().BytesPerLine());
  EXPECT_LT(n, 20u);
  EXPECT_EQ(ram->Listing().TopLine(), firstByte / n);
  EXPECT_EQ(ram->Rows()->TopLine(), firstByte / n);
  // The flags are set directly in the store, so the monitor's rows must be reloaded to show them.
  // A marked byte is listed as FF.
  sim_->m_ram.SetFlagBits(0, 0x09);
  mon->Rows()->Reload();
  EXPECT_EQ(mon->Listing().LineText(0).substr(0, 12), "00000000  FF");
  Shot(*mon, "memory_ram_monitor_view.png");
  mon->ClearMonitor();
  EXPECT_EQ(sim_->m_ram.GetFlags(0) & 0x09, 0);
  auto flash = Make<CMemView>("Flash", 700, 300);
  ASSERT_TRUE(flash);
  EXPECT_EQ(flash->Listing().StoreSize(), 0x80000u);
  Shot(*flash, "memory_flash_view.png");
  auto map = Make<CMemMap>("Memory Map", 340, 248);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->BankLabel(3)->text(), "Page 0x00 - RAM");
  EXPECT_EQ(map->Apps()->count(), 10);
  Shot(*map, "memory_map_view.png");
}

TEST_F(DebugViewsTest, OpRegistersAndVariableTable) {
  ASSERT_TRUE(testing_fixtures::SendTwoReals(*sim_));
  auto op = Make<COPTableView>("OP Table", 900, 200);
  auto table = Make<CSymbolTableView>("Symbol Table", 520, 200);
  // The Ram window has to exist before the double click, because the table moves the caret of that
  // view as well as asking for its frame by title.
  auto ram = Make<CMemView>("Ram", 700, 300);
  ASSERT_TRUE(op && table && ram);
  ASSERT_EQ(op->Lines().size(), 8u);
  EXPECT_EQ(op->Lines()[0].substr(0, 16), " 0x8478    OP1  ");
  ASSERT_EQ(table->Lines().size(), 4u);
  EXPECT_EQ(table->Lines()[2].text.substr(table->Lines()[2].text.size() - 3), "A  ");
  Shot(*op, "op_table_view.png");
  Shot(*table, "symbol_table_view.png");
  table->OnDoubleClick(3);
  EXPECT_EQ(opened_, std::vector<std::string>{"Ram"});
  EXPECT_EQ(ram->CaretOffset(), 0x5D09u);
  table->OnDoubleClick(0);  // a heading: nothing
  EXPECT_EQ(opened_.size(), 1u);
}

TEST(IoBufferDialog, ListsClearsAndSaves) {
  sim::CIOBuffer log;
  log.SetEnabled(true);
  log.Log(0, 0x35);
  log.Log(1, 0x06);
  testing::RecordingUi ui;
  CIOBufferDlg dlg(log, ui);
  // Direction 0 is listed two tabs in, under the Receive heading of the saved file, and direction
  // 1 at the left edge, under Send.
  EXPECT_EQ(dlg.Lines(), (std::vector<std::string>{"\t\t0x35", "0x06"}));
  EXPECT_EQ(dlg.List()->count(), 2);
  Shot(dlg, "io_buffer_dialog.png");
  // The process id keeps test runs going on at the same time from writing the same file.
  const auto path = std::filesystem::temp_directory_path() / ("qw_iolog_" + std::to_string(::getpid()) + ".txt");
  ui.file_answer = path.string();
  dlg.OnSaveAs();
  // Binary mode keeps the carriage returns as they are in the file, so the line ends can be
  // compared too.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "Send\t\tReceive\r\n\t\t0x35\r\n0x06\r\n");
  std::filesystem::remove(path);
  ui.file_answer = "/nonexistent-folder/x.txt";
  dlg.OnSaveAs();
  ASSERT_EQ(ui.messages.size(), 1u) << "a failed save is reported";
  // Clearing empties both the list and the log behind it but leaves logging switched on, so later
  // bytes are still recorded.
  dlg.OnClear();
  EXPECT_EQ(dlg.List()->count(), 0);
  EXPECT_TRUE(log.IsEnabled());
  EXPECT_TRUE(log.Snapshot().empty());
}

// A real calculator on the cable sends our firmware a variable while the
// log is on: the dialog lists the bytes each way, in order.
TEST(IoBufferDialog, ATransferIntoTheFirmwareShowsItsBytes) {
  cable::testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  cable::testing::ScopedCableSettings settings("serial1 = " + pty.SlavePath() + "\n");
  sim::RecordingSimHost host;
  sim::ScopedSimHost scoped(host);
  sim::CableBridgeOpener opener;
  const simtest::Firmware fw = simtest::FirmwareFor("QWK5Plus");
  auto sim = simtest::BootedMachine("QWK5Plus", fw);
  ASSERT_TRUE(sim);
  sim::CIOBuffer log;
  log.SetEnabled(true);
  sim->m_pIOBuffer = &log;
  sim->SetCableType(1);
  sim->SetCableLink(true);
  // The link finds its machine and its cable opener through these global settings, so both are in
  // place before the link is created and its port set.
  sim::SetCurrentLinkMachine(sim.get());
  sim::SetLinkCableOpener(&opener);
  ComPtr<sim::CSimLink> link = sim::CSimLink::Create();
  ASSERT_EQ(link->SetCablePort(1, 1), S_OK);
  const std::vector<uint8_t> rts = {0x23, 0xC9, 0x0D, 0x00, 0x09, 0x00, 0x00, 0x41, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4A, 0x00};
  ASSERT_TRUE(pty.Send(rts));
  std::vector<uint8_t> got;
  // The machine runs and the cable is polled by turns in one thread, every 201st step, about
  // 19,900 polls at most. The step limit turns a firmware that doesn't answer into a failed test
  // instead of an endless loop.
  for (uint32_t i = 1; i <= 4'000'000 && got.size() < 8; ++i) {
    ASSERT_NE(sim->Step(), 0);
    if (i % 201 == 0) {
      link->PollCable();
      const std::vector<uint8_t> more = pty.TakeNow();
      got.insert(got.end(), more.begin(), more.end());
    }
  }
  ASSERT_EQ(got.size(), 8u);
  // The cable is closed while its opener and machine are still set. The globals are then cleared,
  // since they point to locals of this test and would dangle in the next one.
  link->CloseCable();
  sim::SetLinkCableOpener(nullptr);
  sim::SetCurrentLinkMachine(nullptr);

  testing::RecordingUi ui;
  CIOBufferDlg dlg(log, ui);
  // The log may hold more than the bytes counted here, so this is a lower limit: the 19 bytes sent
  // in, then at least 8 going out.
  ASSERT_GE(dlg.Lines().size(), rts.size() + 8);
  for (size_t i = 0; i < rts.size(); ++i) {
    char want[16];
    std::snprintf(want, sizeof want, "\t\t0x%02X", rts[i]);
    EXPECT_EQ(dlg.Lines()[i], want) << i;
  }
  EXPECT_EQ(dlg.Lines()[rts.size()], "0x73");  // the firmware's acknowledge
  Shot(dlg, "io_buffer_transfer.png");
}

}  // namespace
}  // namespace calcdbg
