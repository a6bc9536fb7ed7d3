/*
 * Shows the processor registers, flags, stack and interrupt state, and passes the user's changes
 * to the machine. regs_ is the view's own copy and the source of what Fill displays: Refresh
 * replaces it from a snapshot, and edits reach it through Write, which changes the copy and then
 * the machine. The stack list is outside this path and is updated only by Refresh.
 */
#include "debugger/ui/views/cpu_view.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "debugger/ui/program/ui_service.h"

namespace calcdbg {

CZ80view::CZ80view(CDebugViews& views, QWidget* parent) : QWidget(parent), views_(views) {
  setObjectName(QStringLiteral("CPU"));
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  for (const CpuFieldInfo& info : CpuFields()) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(info.label.data(), static_cast<int>(info.label.size())));
    e->setFont(fixed);
    // Pixels: a field of 4 digits may be 14 + 10 * 4 = 54 wide, one of 2 digits 34. A digit count
    // of 0 takes the fixed 110.
    e->setMaximumWidth(info.digits == 0 ? 110 : 14 + 10 * info.digits);
    const CpuField f = info.field;
    // textEdited fires for typing but not for setText, so Fill can set texts without writing them
    // back to the machine.
    connect(e, &QLineEdit::textEdited, this, [this, f] { OnFieldEdited(f); });
    fields_[static_cast<size_t>(f)] = e;
  }
  auto label = [this](std::string_view t) {
    return new QLabel(QString::fromLatin1(t.data(), static_cast<int>(t.size())), this);
  };
  // IX IY SP PC at the left; A/F .. H/L; A'/F' .. H'/L'.
  auto* grid = new QGridLayout;
  const CpuField left[4] = {CpuField::kIX, CpuField::kIY, CpuField::kSP, CpuField::kPC};
  for (int i = 0; i < 4; ++i) {
    // The table is indexed by the enum value, so its entries have to stand in the order of
    // CpuField.
    grid->addWidget(label(CpuFields()[static_cast<size_t>(left[i])].label), i, 0);
    grid->addWidget(Field(left[i]), i, 1);
  }
  // Places the first 16 fields as two sets of four rows with two fields each. For i = 13, set is
  // 1, pair 2 and half 1, so the label goes to row 2, column 2 + 4 + 2 = 8, and the field to
  // column 9.
  for (int i = 0; i < 16; ++i) {
    const int set = i / 8, pair = (i % 8) / 2, half = i % 2;
    const int col = 2 + set * 4 + half * 2;
    grid->addWidget(label(CpuFields()[static_cast<size_t>(i)].label), pair, col);
    grid->addWidget(fields_[static_cast<size_t>(i)], pair, col + 1);
  }
  auto* flagRow = new QHBoxLayout;
  for (size_t i = 0; i < FlagBoxes().size(); ++i) {
    const std::string_view t = FlagBoxes()[i].label;
    auto* box = new QCheckBox(QString::fromLatin1(t.data(), static_cast<int>(t.size())), this);
    box->setObjectName(box->text());
    // clicked, unlike toggled, is not emitted by setChecked, so refreshing the boxes does not
    // start an edit.
    connect(box, &QCheckBox::clicked, this, [this, i] { OnFlagClicked(static_cast<int>(i)); });
    flags_[i] = box;
    flagRow->addWidget(box);
  }
  auto* tRow = new QHBoxLayout;
  tRow->addWidget(label("TStates:"));
  tRow->addWidget(Field(CpuField::kTStates));
  reset_ = new QPushButton(QString::fromLatin1(kResetButton.data(), static_cast<int>(kResetButton.size())), this);
  reset_->setObjectName(QStringLiteral("reset"));
  connect(reset_, &QPushButton::clicked, this, &CZ80view::OnReset);
  tRow->addWidget(reset_);
  tRow->addStretch(1);
  auto* leftCol = new QVBoxLayout;
  leftCol->addLayout(grid);
  leftCol->addLayout(flagRow);
  leftCol->addLayout(tRow);
  leftCol->addStretch(1);
  stack_ = new QListWidget(this);
  stack_->setObjectName(QStringLiteral("stack"));
  stack_->setFont(fixed);
  stack_->setMinimumWidth(130);
  iff_ = new QCheckBox(QStringLiteral("Interrupts"), this);
  iff_->setObjectName(QStringLiteral("Interrupts"));
  connect(iff_, &QCheckBox::clicked, this, [this](bool on) {
    Write([on](CpuRegisters& r) { r.iff1 = on ? 1 : 0; });
    Fill();
  });
  auto* rightCol = new QVBoxLayout;
  rightCol->addWidget(label("Stack"));
  rightCol->addWidget(stack_, 1);
  rightCol->addWidget(iff_);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(leftCol, 1);
  layout->addLayout(rightCol);
}

void CZ80view::Refresh(const MachineSnapshot& snap) {
  // Without a valid snapshot the view shows default registers rather than the last known ones.
  regs_ = snap.valid ? snap.cpu : CpuRegisters{};
  Fill();
  ShowListLines(stack_, stack_lines_, StackLines(snap));
}

void CZ80view::Fill() {
  // The field being typed in keeps its text (the live refresh while running).
  // A field whose text stands is not set again (no repaint, and a cursor
  // placed in it stays).
  for (const CpuFieldInfo& info : CpuFields()) {
    QLineEdit* e = Field(info.field);
    // Focus alone does not hold a field back; it must also have been modified by typing.
    if (e->hasFocus() && e->isModified()) continue;
    const QString text = QString::fromStdString(FieldText(regs_, info.field));
    // setText also clears the modified flag, so it is called for a modified field even when the
    // text already matches.
    if (e->text() != text || e->isModified()) e->setText(text);
  }
  const uint8_t f = regs_.reg[6];
  for (size_t i = 0; i < FlagBoxes().size(); ++i) flags_[i]->setChecked((f >> FlagBoxes()[i].bit) & 1);
  iff_->setChecked(regs_.iff1 != 0);
}

// The copy is changed first, so the display follows even without a machine. The same edit is then
// passed on, so it must be repeatable: set values from its captures, never toggle or count.
void CZ80view::Write(const std::function<void(CpuRegisters&)>& edit) {
  edit(regs_);
  if (views_.Context().machine) views_.Context().machine->EditRegisters(edit, &regs_);
}

// Runs at each keystroke, so unfinished input is parsed too. A refused text writes nothing and the
// field returns to the value in regs_.
void CZ80view::OnFieldEdited(CpuField f) {
  QLineEdit* e = Field(f);
  const FieldParse r = ParseField(f, e->text().toUpper().toStdString());
  if (!r.value) {
    if (views_.Context().ui) views_.Context().ui->Message(this, std::string(r.message));
    e->setText(QString::fromStdString(FieldText(regs_, f)));
    return;
  }
  const uint32_t v = *r.value;
  Write([f, v](CpuRegisters& regs) { SetField(regs, f, v); });
  e->setModified(false);
  // Only the boxes are brought up to date; Fill would also rewrite the field the user is typing
  // in.
  if (f == CpuField::kF) {
    for (size_t i = 0; i < FlagBoxes().size(); ++i)
      flags_[i]->setChecked((regs_.reg[6] >> FlagBoxes()[i].bit) & 1);
  }
}

void CZ80view::OnFlagClicked(int i) {
  const uint8_t bit = static_cast<uint8_t>(1u << FlagBoxes()[static_cast<size_t>(i)].bit);
  // The box has already changed when clicked arrives, so this is the new state. Switching on bit 6
  // turns F from 0x01 into 0x41; switching it off masks with 0xBF and gives 0x01 again.
  const bool on = flags_[static_cast<size_t>(i)]->isChecked();
  Write([bit, on](CpuRegisters& r) {
    if (on) r.reg[6] |= bit;
    else r.reg[6] &= static_cast<uint8_t>(~bit);
  });
  Fill();
}

void CZ80view::OnReset() {
  ViewContext& ctx = views_.Context();
  const std::string q(kResetQuestion);
  // A confirm callback takes the place of the message box. With neither of them the answer counts
  // as No.
  const bool ok = ctx.confirm ? ctx.confirm(this, q) : (ctx.ui && ctx.ui->AskYesNo(this, q));
  if (!ok || !ctx.machine) return;
  ctx.machine->ResetRegistersAndPorts();
  // The copy is set to defaults here instead of waiting for a snapshot; iff1 is carried over so
  // the Interrupts box keeps its state.
  const uint8_t iff = regs_.iff1;
  regs_ = CpuRegisters{};
  regs_.iff1 = iff;
  Fill();
}

}  // namespace calcdbg
