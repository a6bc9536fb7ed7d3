#pragma once
// What "calcdbg -RegServer" writes to (and "-UnregServer" removes from) the
// per-user class registry: the debugger's application id and its link server
// class, served by this program as a local server.
#include <iosfwd>
#include <string>

#include "debugger/core/program/switches.h"
#include "platform/guid.h"
#include "platform/hresult.h"

namespace calcdbg {

// Chosen once for this program; never change them, registrations name them.
inline constexpr platform::Guid kDebuggerAppId{
    0x6E1F4A2B, 0x53C1, 0x4D7E, {0x9A, 0x10, 0x5E, 0xC0, 0xA1, 0x1B, 0x00, 0x12}};

struct LinkRegistration {
  CLSID clsid{};
  platform::Guid app_id{};
  std::string prog_id;      // "QWK5PlusSim.Link.1"
  std::string vi_prog_id;   // "QWK5PlusSim.Link"
  std::string description;  // "Link Class"
  std::string app_name;     // "Vosk"
  std::string executable;   // the program file's name, which names the app id too
  std::string local_server; // full path of the program file
};

LinkRegistration MakeLinkRegistration(const std::string& program_path);

// The platform's class registry as the registration run needs it; tests use a
// recording double.
class ClassRegistrar {
 public:
  virtual ~ClassRegistrar() = default;
  virtual HRESULT Register(const LinkRegistration& reg) = 0;
  // Removes the class and its ProgIDs, then the application id.
  virtual HRESULT Unregister(const LinkRegistration& reg) = 0;
  // Why the last call failed, for the message on standard error.
  virtual std::string LastError() const { return {}; }
};

// Carries out a registration switch; returns the process exit code (0, or 1
// after writing why to `err`). Opens no window and touches no other setting.
int RunRegistration(RegSwitch which, const std::string& program_path, ClassRegistrar& registrar,
                    std::ostream& err);

// The registrar over the platform's per-user class registry; null until that
// registry is part of the build.
ClassRegistrar* PlatformClassRegistrar();

}  // namespace calcdbg
