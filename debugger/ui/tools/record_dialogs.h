#pragma once
// "Edit Breakpoints" and "Address Watch": the document's breakpoints and
// watch points in a list with one check box each (checked = enabled), an
// entry to add one typed as page and addresses in hexadecimal, and Remove
// for the selected ones. The checks and messages are debugger/core's
// (record_entry.h); the records and what they do to the machine are the
// document's. Every change acts at once: there is no Cancel, and Escape keeps
// what was done.
//
// Each row keeps the index of the record it shows (rows_), so a row always
// acts on its own record whatever else the document's list holds.
#include <QDialog>
#include <cstddef>
#include <vector>

#include "platform/result.h"

class QButtonGroup;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace calcdbg {

class CSimDoc;
class UiService;

class CRecordDlgBase : public QDialog {
  Q_OBJECT
 public:
  QListWidget* List() const { return list_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* AddButton() const { return add_; }
  // The document index of each row, in row order.
  const std::vector<size_t>& Rows() const { return rows_; }
  void OnAdd();
  void OnRemove();

 protected:
  CRecordDlgBase(CSimDoc& doc, UiService& ui, QWidget* parent);
  // Lays out the list in a group box with the entry fields below it.
  void Build(const QString& group, int list_width, QWidget* entry);
  void AppendRow(size_t index, const std::string& text, bool enabled);
  QLineEdit* HexEdit(const char* name, int digits);

  virtual size_t RecordCount() const = 0;
  virtual std::string RecordText(size_t index) const = 0;
  virtual bool RecordEnabled(size_t index) const = 0;
  // Adds from the entry fields; fails with the message to show when refused.
  virtual platform::Result AddFromEntry(size_t* index) = 0;
  virtual void RemoveRecord(size_t index) = 0;
  virtual void SetEnabled(size_t index, bool enabled) = 0;
  void Fill();

  CSimDoc& doc_;
  UiService& ui_;

 private:
  void OnItemChanged(QListWidgetItem* item);
  void UpdateRemove();

  QListWidget* list_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  std::vector<size_t> rows_;
  bool filling_ = false;
};

class CBreakpointDlg final : public CRecordDlgBase {
  Q_OBJECT
 public:
  CBreakpointDlg(CSimDoc& doc, UiService& ui, QWidget* parent = nullptr);
  QLineEdit* PageEdit() const { return page_; }
  QLineEdit* AddressEdit() const { return address_; }
  // 0 flash, 1 RAM.
  void SetMemoryType(int ram);
  // Rebuilds the document's enabled list and closes.
  void accept() override;

 private:
  size_t RecordCount() const override;
  std::string RecordText(size_t index) const override;
  bool RecordEnabled(size_t index) const override;
  platform::Result AddFromEntry(size_t* index) override;
  void RemoveRecord(size_t index) override;
  void SetEnabled(size_t index, bool enabled) override;

  QLineEdit* page_;
  QLineEdit* address_;
  QButtonGroup* memory_;
};

class CAddrWatchDlg final : public CRecordDlgBase {
  Q_OBJECT
 public:
  CAddrWatchDlg(CSimDoc& doc, UiService& ui, QWidget* parent = nullptr);
  QLineEdit* PageEdit() const { return page_; }
  QLineEdit* StartEdit() const { return start_; }
  QLineEdit* EndEdit() const { return end_; }
  void SetMemoryType(int ram);
  // 0 When Read, 1 When Write, 2 When Access.
  void SetKind(int kind);
  void accept() override;

 private:
  size_t RecordCount() const override;
  std::string RecordText(size_t index) const override;
  bool RecordEnabled(size_t index) const override;
  platform::Result AddFromEntry(size_t* index) override;
  void RemoveRecord(size_t index) override;
  void SetEnabled(size_t index, bool enabled) override;

  QLineEdit* page_;
  QLineEdit* start_;
  QLineEdit* end_;
  QButtonGroup* memory_;
  QButtonGroup* kind_;
};

}  // namespace calcdbg
