#pragma once
// The Directories dialog: the signing server's key-file search folders, read
// anew each time it opens, with Add and Delete. The list is a vector whose
// entry i is the folder of row i; Add is offered while fewer than ten are
// listed (a server that reports more still has them all shown and deletable).
// Delete acts on the selected row only, never on a row that is merely current.
#include <QDialog>
#include <QString>
#include <vector>

class QListWidget;
class QPushButton;

namespace sealdesk {

class SealdeskPrompts;
class SignDriver;

class CDirectoriesDlg : public QDialog {
  Q_OBJECT
 public:
  CDirectoriesDlg(SignDriver* signer, SealdeskPrompts& prompts, QWidget* parent = nullptr);

  void OnAddDirectory();
  void OnDeleteDirectory();
  void UpdateButtons();

  QListWidget* List() const { return m_list; }
  QPushButton* AddButton() const { return m_add; }
  QPushButton* DeleteButton() const { return m_delete; }
  const std::vector<QString>& Dirs() const { return m_dirs; }

 private:
  SignDriver* m_pSigner;
  SealdeskPrompts& m_prompts;
  std::vector<QString> m_dirs;
  QListWidget* m_list;
  QPushButton* m_add;
  QPushButton* m_delete;
};

// The server's folders, asked for from index 0 until it answers "". A server
// that never stops is cut off after kMaxListedDirs.
inline constexpr int kMaxListedDirs = 64;
std::vector<QString> ReadSearchDirs(SignDriver& signer);

}  // namespace sealdesk
