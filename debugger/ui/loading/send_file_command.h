#pragma once
// Load RAM File and the two link send commands: the transfer
// (debugger/core/loading/link_file_sender.h) runs on a worker thread behind a modal
// progress dialog with Cancel, so the windows keep painting.
#include "debugger/core/commands/commands.h"

class QWidget;

namespace calcdbg {

class CLinkFileSender;

// Runs one transfer off the calling (user-interface) thread, showing its
// progress, and returns the sender's result once the transfer has ended (the
// calling thread pumps its events meanwhile; nothing the transfer did is
// still queued when this returns).
bool RunTransferWithProgress(CLinkFileSender& sender, const std::string& path, bool application,
                             QWidget* parent);

inline constexpr const char* kSendProgressTitle = "Load File";

}  // namespace calcdbg
