#pragma once
// A file-name field with a browse button. Files dropped onto the field are
// taken by the field itself (its text becomes the file's path); a read-only
// field takes no drops and no browsing, so the drop goes on to the window
// beneath it.
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace sealdesk {

class SealdeskPrompts;

class CFileEditCtrl : public QWidget {
  Q_OBJECT
 public:
  CFileEditCtrl(SealdeskPrompts& prompts, const QString& filter, QWidget* parent = nullptr);

  QString text() const;
  // Emits textChanged only when the text really changes.
  void setText(const QString& text);
  void setReadOnly(bool readOnly);
  bool isReadOnly() const;
  QLineEdit* Edit() const { return edit_; }
  QToolButton* BrowseButton() const { return browse_; }

  // The browse button's work; the chosen file becomes the text.
  void Browse();
  // What a drop onto the field does; false (nothing taken) when read-only or
  // when no local file was dropped.
  bool DropFiles(const QStringList& paths);

 signals:
  void textChanged(const QString& text);
  void browsed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SealdeskPrompts& prompts_;
  QString filter_;
  QLineEdit* edit_;
  QToolButton* browse_;
};

}  // namespace sealdesk
