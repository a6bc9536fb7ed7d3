/*
 * Passes the loader's messages and progress to the user interface and shows source file names,
 * either as a list or as one painted line. Both views keep their own copy of the names, so the
 * caller's may go.
 */
#include "debugger/ui/loading/module_views.h"

#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>

#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/ui_service.h"

namespace calcdbg {

void LoadModUiHost::Message(std::string_view text) { ui_.Message(frame_, std::string(text)); }

void LoadModUiHost::SetProgressPos(int32_t pos) {
  // Without a main frame the progress is simply dropped.
  if (frame_) frame_->SetProgressPos(pos);
}

CSldView::CSldView(QWidget* parent) : QTabWidget(parent) {
  setObjectName(QStringLiteral("SldView"));
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("files"));
  list_->setColumnCount(1);
  list_->setHeaderLabels({QStringLiteral("Filename")});
  list_->setRootIsDecorated(false);
  addTab(list_, QStringLiteral("Source Files"));
}

void CSldView::SetNames(const std::vector<std::string>& names) {
  // Clearing deletes the old items; the tree owns those added below.
  list_->clear();
  for (const std::string& n : names)
    list_->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()))}));
}

void CSourceView::SetNames(std::vector<std::string> names, int index) {
  names_ = std::move(names);
  index_ = index;
  update();
}

QString CSourceView::Shown() const {
  // The sign is tested before the cast; with three names, indexes 0 to 2 pass.
  if (index_ < 0 || static_cast<size_t>(index_) >= names_.size()) return {};
  const std::string& n = names_[static_cast<size_t>(index_)];
  return QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
}

void CSourceView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Base));
  p.setPen(palette().color(QPalette::Text));
  // drawText takes the baseline, so the ascent puts the text's top at the widget's edge.
  p.drawText(QPoint(0, fontMetrics().ascent()), Shown());
}

}  // namespace calcdbg
