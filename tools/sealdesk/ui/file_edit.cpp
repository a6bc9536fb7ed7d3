/*
 * Joins a line edit and a browse button into one field. Browsing and dropping both end in setText,
 * and the line edit's own textChanged is passed on as the field's signal. The event filter on
 * edit_ takes drags before the line edit can treat them as dropped text.
 */
#include "tools/sealdesk/ui/file_edit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include "tools/sealdesk/ui/prompts.h"

namespace sealdesk {

namespace {

// Empty for null data, for data without URLs and when no URL names a local file; callers take
// empty as "nothing to drop".
QStringList LocalFiles(const QMimeData* mime) {
  QStringList files;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

}  // namespace

CFileEditCtrl::CFileEditCtrl(SealdeskPrompts& prompts, const QString& filter, QWidget* parent)
    : QWidget(parent), prompts_(prompts), filter_(filter), edit_(new QLineEdit(this)), browse_(new QToolButton(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  row->addWidget(edit_, 1);
  row->addWidget(browse_);
  browse_->setText(QStringLiteral("..."));
  edit_->installEventFilter(this);
  connect(edit_, &QLineEdit::textChanged, this, &CFileEditCtrl::textChanged);
  connect(browse_, &QToolButton::clicked, this, &CFileEditCtrl::Browse);
}

QString CFileEditCtrl::text() const { return edit_->text(); }

void CFileEditCtrl::setText(const QString& text) {
  // Equal text is left alone, which also keeps the cursor position and undo history that
  // QLineEdit::setText would reset.
  if (edit_->text() != text) edit_->setText(text);
}

void CFileEditCtrl::setReadOnly(bool readOnly) {
  edit_->setReadOnly(readOnly);
  browse_->setEnabled(!readOnly);
}

bool CFileEditCtrl::isReadOnly() const { return edit_->isReadOnly(); }

void CFileEditCtrl::Browse() {
  if (isReadOnly()) return;
  const std::optional<QString> path = prompts_.OpenFileName(window(), filter_);
  if (!path) return;
  setText(*path);
  // Sent after the text is set, so a listener can read text(); it comes even when the same file is
  // picked again and textChanged stays silent.
  emit browsed();
}

bool CFileEditCtrl::DropFiles(const QStringList& paths) {
  if (isReadOnly() || paths.isEmpty()) return false;
  // Of several dropped files only the first is used.
  setText(paths.front());
  return true;
}

bool CFileEditCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (isReadOnly() || LocalFiles(drag->mimeData()).isEmpty()) {
      drag->ignore();
      // True keeps the event from the line edit even though the drag was refused.
      return true;
    }
    drag->acceptProposedAction();
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    if (DropFiles(LocalFiles(drop->mimeData()))) {
      drop->acceptProposedAction();
    } else {
      drop->ignore();
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace sealdesk
