/*
 * Edits the server's search folders with the server going first: a row and its entry in m_dirs
 * change only after the server call has succeeded. ReadSearchDirs fills both once, in the
 * constructor; later changes are applied locally without asking the server again. UpdateButtons
 * judges by m_dirs, so it runs after the vector has changed.
 */
#include "tools/sealdesk/ui/directories_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "tools/sealdesk/sign_driver.h"
#include "tools/sealdesk/ui/artwork.h"
#include "tools/sealdesk/ui/prompts.h"

namespace sealdesk {

std::vector<QString> ReadSearchDirs(SignDriver& signer) {
  std::vector<QString> dirs;
  // With three folders the loop asks for indices 0 to 3 and stops at the empty answer to index 3;
  // folders after an empty answer would not be seen.
  for (int16_t i = 0; i < kMaxListedDirs; ++i) {
    const std::string dir = signer.GetSearchDir(i);
    if (dir.empty()) break;
    dirs.push_back(QString::fromStdString(dir));
  }
  return dirs;
}

CDirectoriesDlg::CDirectoriesDlg(SignDriver* signer, SealdeskPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_pSigner(signer), m_prompts(prompts), m_list(new QListWidget(this)),
      m_add(new QPushButton(AddFolderIcon(), QStringLiteral("Add Directory"), this)),
      m_delete(new QPushButton(DeleteFolderIcon(), QStringLiteral("Delete Directory"), this)) {
  setWindowTitle(QStringLiteral("Directories"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral(" Directories:"), this));
  layout->addWidget(m_list, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(m_add);
  buttons->addWidget(m_delete);
  buttons->addStretch(1);
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  resize(420, 260);
  connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_add, &QPushButton::clicked, this, &CDirectoriesDlg::OnAddDirectory);
  connect(m_delete, &QPushButton::clicked, this, &CDirectoriesDlg::OnDeleteDirectory);

  // Without a server the list stays empty: Delete is disabled, and Add ends in the error box once
  // a folder is chosen.
  if (m_pSigner) m_dirs = ReadSearchDirs(*m_pSigner);
  for (const QString& dir : m_dirs) m_list->addItem(dir);
  UpdateButtons();
}

void CDirectoriesDlg::OnAddDirectory() {
  if (const std::optional<QString> folder = m_prompts.ChooseFolder(this)) {
    if (m_pSigner && m_pSigner->AddSearchDir(folder->toStdString())) {
      // Appended to both, so that a row number stays a valid index into m_dirs.
      m_list->addItem(*folder);
      m_dirs.push_back(*folder);
    } else {
      m_prompts.Message(this, QStringLiteral("Error"), QStringLiteral("Couldn't add directory!"), BoxIcon::Critical);
    }
  }
  UpdateButtons();
}

void CDirectoriesDlg::OnDeleteDirectory() {
  // The selected row, not the current one: Ctrl+click takes the selection
  // away and leaves the focus frame (the current row) where it was.
  const QList<QListWidgetItem*> selected = m_list->selectedItems();
  const int row = selected.isEmpty() ? -1 : m_list->row(selected.front());
  // The sign is tested before the cast, as size_t(-1) would be a huge index.
  if (row >= 0 && size_t(row) < m_dirs.size()) {
    if (m_pSigner && m_pSigner->RemoveSearchDir(m_dirs[size_t(row)].toStdString())) {
      // takeItem gives up the list's ownership of the item, so it has to be deleted here.
      delete m_list->takeItem(row);
      m_dirs.erase(m_dirs.begin() + row);
      // The list would hand the selection to a neighbouring row; the next
      // delete waits for the user to choose one.
      m_list->clearSelection();
    } else {
      m_prompts.Message(this, QStringLiteral("Error"), QStringLiteral("Couldn't remove directory!"),
                        BoxIcon::Critical);
    }
  }
  UpdateButtons();
}

void CDirectoriesDlg::UpdateButtons() {
  const size_t rows = m_dirs.size();
  // Compared with "<" because the server may list more than the limit: with 12 rows Add is off
  // until enough are deleted.
  m_add->setEnabled(rows < size_t(kMaxSearchDirs));
  m_delete->setEnabled(rows > 0);
}

}  // namespace sealdesk
