#pragma once
// Load RAM File and the two link send commands: the file dialog, then the
// transfer (debugger/core/link_file_sender.h) on a worker thread behind a
// modal progress dialog with Cancel, so the windows keep painting; a failed
// transfer shows the link module's text.
#include "debugger/core/commands.h"

class QWidget;

namespace calcdbg {

class SimSession;
class UiService;
class CLinkFileSender;

// False when the command is not one of these or the session cannot take
// files; the caller then hands it on.
bool RunSendCommand(Cmd id, SimSession& session, UiService& ui, QWidget* parent);

// Runs one transfer off the calling (user-interface) thread, showing its
// progress; returns the sender's result.
bool RunTransferWithProgress(CLinkFileSender& sender, const std::string& path, bool application,
                             QWidget* parent);

inline constexpr const char* kSendProgressTitle = "Load File";

}  // namespace calcdbg
