// The Breakpoints and Address Watch dialogs driven through their widgets over
// a real document (a machine session runs behind it): add, refuse with the
// exact messages, toggle by clicking the check box, remove the selected rows;
// the list and the document always agree. Each dialog leaves a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "debugger/core/tools/record_entry.h"
#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/tools/record_dialogs.h"
#include "debugger/ui/tests/ui_fixture.h"
#include "sim/hardware/mem_store.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"

namespace calcdbg {
namespace {

void Shot(QWidget& w, const char* name) { testing::SaveScreenshot(w, name); }

// Both callbacks are empty, so anything the session reports to its host is dropped; the tests read
// the document and the recorded messages instead.
class QuietHost final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string&) override {}
  void PostStopped(const sim::StopRecord&) override {}
};

class Dialogs : public ::testing::Test {
 protected:
  // Each test calls this first: doc is null until then, and the model named here decides which
  // pages the dialogs accept.
  void Open(const char* model) {
    session = sim::MachineSession::Create(model, host);
    ASSERT_TRUE(session);
    doc = std::make_unique<CSimDoc>(*session);
  }
  // Key events go through the field as a user's typing does, so its length limit applies. Clearing
  // first keeps the new text from being added to the old.
  void Type(QLineEdit* e, const char* text) {
    e->clear();
    QTest::keyClicks(e, QString::fromLatin1(text));
  }
  // Check state and text are joined into one string per row, so a single comparison covers both,
  // as well as the number and order of the rows.
  QStringList Texts(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
      out << (list->item(i)->checkState() == Qt::Checked ? "[x] " : "[ ] ") + list->item(i)->text();
    return out;
  }
  // Clicks the check box of a row, as the user does.
  void ClickCheck(QListWidget* list, int row) {
    // visualItemRect answers in viewport coordinates, so the click must go to the viewport and not
    // to the list itself. Ten pixels in from the left edge is where the check box is expected; a
    // click on the text would not toggle it.
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
  }
  // Declaration order matters: members are destroyed in reverse, so the document goes before the
  // session it was built on, and the session before its host.
  QuietHost host;
  std::unique_ptr<sim::MachineSession> session;
  std::unique_ptr<CSimDoc> doc;
  testing::RecordingUi ui;
};

TEST_F(Dialogs, BreakpointsAddToggleRemove) {
  Open("QWK5Plus");
  CBreakpointDlg dlg(*doc, ui);
  EXPECT_EQ(dlg.windowTitle(), "Edit Breakpoints");
  EXPECT_FALSE(dlg.RemoveButton()->isEnabled());
  // Two and four hex digits cap the input at FF and FFFF, so a typed value fits a byte page and a
  // 16-bit address; whether the model has that page is a separate check.
  EXPECT_EQ(dlg.PageEdit()->maxLength(), 2);
  EXPECT_EQ(dlg.AddressEdit()->maxLength(), 4);

  // Fields are read as hexadecimal: "15" is listed as 0x15, which is page 21.
  Type(dlg.PageEdit(), "15");
  Type(dlg.AddressEdit(), "4000");
  QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
  EXPECT_EQ(Texts(dlg.List()), QStringList{"[x] F:0x15::0x4000"});
  // Nothing is typed between the two clicks, so the duplicate message also shows that the fields
  // keep their text after an add.
  QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages.back(), "The specified breakpoint already exists.");

  // Refusals, in the order the fields are checked; nothing is added.
  struct Case { const char* page; const char* address; const char* message; };
  // Each case has one bad field, so its message can have one cause. "20" is well-formed hex (32)
  // and fails just on the page range of this model; the larger model in the next test accepts it.
  const Case refused[] = {
      {"", "4000", "Invalid page."},      {"1G", "4000", "Invalid page."},
      {"15", "", "Invalid address."},     {"15", "40x0", "Invalid address."},
      {"20", "4000", "Page value out of range."},
  };
  for (const Case& c : refused) {
    Type(dlg.PageEdit(), c.page);
    Type(dlg.AddressEdit(), c.address);
    QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
    EXPECT_EQ(ui.messages.back(), c.message) << c.page << " " << c.address;
  }
  EXPECT_EQ(doc->Breakpoints().size(), 1u);

  // Type 1 is listed as "R" (RAM) and type 0 as "F" (flash). The type stays set until changed,
  // hence the switch back before the third add.
  dlg.SetMemoryType(1);
  Type(dlg.PageEdit(), "1");
  Type(dlg.AddressEdit(), "8123");
  QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
  dlg.SetMemoryType(0);
  // Short input is accepted and padded in the list: "0" becomes 0x00 and "38" becomes 0x0038.
  Type(dlg.PageEdit(), "0");
  Type(dlg.AddressEdit(), "38");
  QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
  // Rows follow the order of adding, not the address. The extra parentheses keep the preprocessor
  // from splitting the braced list at its commas.
  EXPECT_EQ(Texts(dlg.List()), (QStringList{"[x] F:0x15::0x4000", "[x] R:0x01::0x8123", "[x] F:0x00::0x0038"}));

  ClickCheck(dlg.List(), 1);
  EXPECT_EQ(doc->Breakpoints()[1].m_enabled, 0u) << "the click disables the row's record";
  EXPECT_EQ(dlg.List()->item(1)->checkState(), Qt::Unchecked);
  // Three records less the disabled one leaves two active; the disabled record itself stays in
  // Breakpoints().
  EXPECT_EQ(doc->ActiveBreakpoints().size(), 2u);
  ClickCheck(dlg.List(), 1);
  EXPECT_EQ(doc->Breakpoints()[1].m_enabled, 1u);
  // Row 0 is left unchecked so that the screenshot shows both states of the check box.
  ClickCheck(dlg.List(), 0);
  Shot(dlg, "breakpoints_dialog.png");

  // Remove the first and last rows: the middle one stays, in list and document.
  dlg.List()->clearSelection();
  // Rows 0 and 2 are not adjacent on purpose: once record 0 is gone, old record 2 sits at index 1,
  // so a removal working with stale indexes would take the wrong one or miss.
  dlg.List()->item(0)->setSelected(true);
  dlg.List()->item(2)->setSelected(true);
  EXPECT_TRUE(dlg.RemoveButton()->isEnabled());
  QTest::mouseClick(dlg.RemoveButton(), Qt::LeftButton);
  EXPECT_EQ(Texts(dlg.List()), QStringList{"[x] R:0x01::0x8123"});
  ASSERT_EQ(doc->Breakpoints().size(), 1u);
  EXPECT_TRUE(doc->Breakpoints()[0].Names(1, 0x01, 0x8123));
  EXPECT_FALSE(dlg.RemoveButton()->isEnabled());
  // Rows() gives the document index behind each list row. The survivor was record 1 and must now
  // be 0; the braces make a vector of one element with value zero, not an empty one.
  EXPECT_EQ(dlg.Rows(), std::vector<size_t>{0});

  // A new dialog lists what the document holds.
  CBreakpointDlg again(*doc, ui);
  EXPECT_EQ(Texts(again.List()), QStringList{"[x] R:0x01::0x8123"});
}

TEST_F(Dialogs, PageLimitsFollowTheModel) {
  Open("QWK5pg");
  CBreakpointDlg bp(*doc, ui);
  Type(bp.PageEdit(), "20");
  Type(bp.AddressEdit(), "4000");
  QTest::mouseClick(bp.AddButton(), Qt::LeftButton);
  EXPECT_TRUE(ui.messages.empty()) << "page 20 is a flash page of the larger chip";
  // Only the page is retyped; address 4000 is still in its field. 80 is 128 in decimal, beyond
  // even this model's flash.
  Type(bp.PageEdit(), "80");
  QTest::mouseClick(bp.AddButton(), Qt::LeftButton);
  EXPECT_EQ(ui.messages.back(), "Page value out of range.");

  CAddrWatchDlg w(*doc, ui);
  w.SetMemoryType(1);
  Type(w.PageEdit(), "2");
  Type(w.StartEdit(), "4000");
  Type(w.EndEdit(), "4001");
  QTest::mouseClick(w.AddButton(), Qt::LeftButton);
  EXPECT_EQ(doc->WatchPoints().size(), 1u) << "RAM page 2 exists on this model";
  Type(w.PageEdit(), "8");
  QTest::mouseClick(w.AddButton(), Qt::LeftButton);
  EXPECT_EQ(ui.messages.back(), "Page value out of range.");
}

TEST_F(Dialogs, WatchPointsAddToggleRemove) {
  Open("QWK5Plus");
  // Watch points are also marked as flag bits in the RAM store, so the test reads them there to
  // see that the dialog reaches the machine and not just the list.
  sim::MemStore& ram = session->Machine()->m_ram;
  CAddrWatchDlg dlg(*doc, ui);
  EXPECT_EQ(dlg.windowTitle(), "Address Watch");

  dlg.SetMemoryType(1);
  // Kinds, as the list texts below show: 0 is read, 1 is write, 2 is read/write.
  dlg.SetKind(2);
  Type(dlg.PageEdit(), "01");
  Type(dlg.StartEdit(), "8000");
  Type(dlg.EndEdit(), "80FF");
  QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
  // The same range with another kind counts as the same watch point.
  dlg.SetKind(0);
  QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
  EXPECT_EQ(ui.messages.back(), "This watch point item already exists.");
  // An end below the start becomes the start.
  dlg.SetMemoryType(0);
  Type(dlg.PageEdit(), "15");
  Type(dlg.StartEdit(), "4010");
  Type(dlg.EndEdit(), "4000");
  QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
  // RAM page 2 does not exist on this model.
  dlg.SetMemoryType(1);
  Type(dlg.PageEdit(), "2");
  // Start and end still hold the flash range typed above; the page alone causes the refusal, and
  // no row is added.
  QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
  EXPECT_EQ(ui.messages.back(), "Page value out of range.");
  dlg.SetKind(1);
  Type(dlg.PageEdit(), "0");
  Type(dlg.StartEdit(), "C000");
  Type(dlg.EndEdit(), "C001");
  QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
  EXPECT_EQ(Texts(dlg.List()), (QStringList{"[x] When read/write:R:0x01::0x8000::0x80FF",
                                            "[x] When read:F:0x15::0x4010::0x4010",
                                            "[x] When write:R:0x00::0xC000::0xC001"}));
  // RAM page 1 starts at offset 0x4000 and 0x8080 lies 0x80 into its page, which gives 0x4080,
  // inside the watched range. Mask 6 keeps the two watch bits; both being set shows that the
  // refused read-only duplicate changed nothing.
  EXPECT_EQ(ram.GetFlags(0x4080) & 6, sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch);

  ClickCheck(dlg.List(), 0);
  EXPECT_EQ(doc->WatchPoints()[0].m_enabled, 0u);
  EXPECT_EQ(ram.GetFlags(0x4080) & 6, 0) << "disabling clears the bits";
  Shot(dlg, "address_watch_dialog.png");

  dlg.List()->clearSelection();
  for (int i = 0; i < 3; ++i) dlg.List()->item(i)->setSelected(true);
  QTest::mouseClick(dlg.RemoveButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.List()->count(), 0);
  EXPECT_TRUE(doc->WatchPoints().empty());
  // Offset 0 is address C000 on RAM page 0, whose write watch was still enabled when removed, so
  // the removal itself has to clear the bit.
  EXPECT_EQ(ram.GetFlags(0x0000) & 6, 0);
  dlg.accept();
}

}  // namespace
}  // namespace calcdbg
