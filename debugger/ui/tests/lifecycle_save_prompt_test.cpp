// The Qt form of the save question before a simulation ends: the text as
// given, Yes, No and Cancel, and Escape backing out.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "debugger/ui/tests/ui_fixture.h"
#include "debugger/ui/program/ui_service.h"

namespace calcdbg {
namespace {

// Asks once; `act` runs on the box once it is up.
Answer AskWith(const std::function<void(QMessageBox&)>& act, QString* text = nullptr,
               QList<QMessageBox::StandardButton>* buttons = nullptr) {
  // Looks until the box is up, so the test can never hang on it.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    poll.stop();
    if (text) *text = box->text();
    if (buttons)
      for (QAbstractButton* b : box->buttons()) buttons->push_back(box->standardButton(b));
    act(*box);
  });
  poll.start();
  QtUiService ui;
  return ui.AskYesNoCancel(nullptr, "Save changes to a.k5d?");
}

TEST(SavePrompt, AnswersAsTheUserChose) {
  QString text;
  QList<QMessageBox::StandardButton> buttons;
  EXPECT_EQ(AskWith([](QMessageBox& b) { b.button(QMessageBox::Yes)->click(); }, &text, &buttons), Answer::kYes);
  EXPECT_EQ(text, QStringLiteral("Save changes to a.k5d?"));
  std::sort(buttons.begin(), buttons.end());
  EXPECT_EQ(buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}));

  EXPECT_EQ(AskWith([](QMessageBox& b) { b.button(QMessageBox::No)->click(); }), Answer::kNo);
  EXPECT_EQ(AskWith([](QMessageBox& b) { b.button(QMessageBox::Cancel)->click(); }), Answer::kCancel);
  EXPECT_EQ(AskWith([](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }), Answer::kCancel);
}

}  // namespace
}  // namespace calcdbg
