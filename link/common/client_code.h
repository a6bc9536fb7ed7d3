#pragma once
// The privileged-client code: four 32-bit words that a trusted client (such
// as Calcdbg's sender) passes to a link object's AdviseModule to be allowed
// the types only it may move. Both sides read it from one small settings file,
// so a site can change it without rebuilding:
//
//   $QW_LINK_SETTINGS, else $XDG_CONFIG_HOME/quellwyn/link.conf,
//   else ~/.config/quellwyn/link.conf
//
//   # a comment
//   client_code = 1a2b3c4d 00000001 deadbeef 0badf00d   (four hexadecimal words)
//
// A missing file or a file without the line gives the built-in default. The
// code is a secret: no message, log or error text ever shows it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace qwlink {

using ClientCode = std::array<uint32_t, 4>;

ClientCode DefaultClientCode();

// The settings file's path by the rule above.
std::string LinkSettingsPath();

// Parses a settings text. Fails with "<file>:<line>: <problem>" on the first
// malformed line (the problem never quotes the value).
platform::Result ParseLinkSettings(std::string_view text, const std::string& file, ClientCode* out);

// The code in force into *out: the file's, or the default without a file. A
// malformed or unreadable file fails (nothing stored), so that no code is
// accepted rather than one the site did not mean.
platform::Result LoadClientCode(ClientCode* out);

}  // namespace qwlink
