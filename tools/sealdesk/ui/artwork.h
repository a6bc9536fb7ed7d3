#pragma once
// Sealdesk's pictures, drawn at start-up: the program icon (a wax seal on a
// page) and the Directories dialog's add and delete buttons.
#include <QIcon>

namespace sealdesk {

QIcon AppIcon();
QIcon AddFolderIcon();
QIcon DeleteFolderIcon();

}  // namespace sealdesk
