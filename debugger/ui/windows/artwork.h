#pragma once
// Our own pictures, drawn with QPainter at start-up: tool bar buttons, the
// program icon and the splash picture.
#include <QIcon>
#include <QPixmap>

#include "debugger/core/commands/commands.h"

namespace calcdbg {

// A 16 by 16 tool bar picture; a null icon for commands without one.
QIcon ToolIcon(Cmd id);
QIcon ProgramIcon();
// The splash picture at the given size.
QPixmap SplashPicture(int width, int height);

}  // namespace calcdbg
