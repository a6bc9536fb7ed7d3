/*
 * Builds the registration record from the program's path, runs the chosen switch through a
 * registrar, and turns its HRESULT into an exit code and one line of text.
 */
#include "debugger/core/program/link_registration.h"

#include <ostream>

#include "idl/simlink.h"
#include "platform/hresult.h"

namespace calcdbg {

LinkRegistration MakeLinkRegistration(const std::string& program_path) {
  LinkRegistration r;
  r.clsid = CLSID_Link;
  r.app_id = kDebuggerAppId;
  r.prog_id = kSimLinkProgIdVersioned;
  r.vi_prog_id = kSimLinkProgId;
  r.description = "Link Class";
  r.app_name = "Vosk";
  const size_t slash = program_path.rfind('/');
  // "/opt/calc/calcdbg" gives "calcdbg"; a path without a slash is taken whole.
  r.executable = slash == std::string::npos ? program_path : program_path.substr(slash + 1);
  r.local_server = program_path;
  return r;
}

int RunRegistration(RegSwitch which, const std::string& program_path, ClassRegistrar& registrar,
                    std::ostream& err) {
  // Without a switch the registrar is not called at all.
  if (which == RegSwitch::kNone) return 0;
  const LinkRegistration reg = MakeLinkRegistration(program_path);
  const bool add = which == RegSwitch::kRegServer;
  const HRESULT hr = add ? registrar.Register(reg) : registrar.Unregister(reg);
  if (SUCCEEDED(hr)) return 0;
  err << "calcdbg: " << (add ? "registering" : "unregistering") << " the link server failed ("
      << platform::HresultCode(hr) << ")";
  // Asked for only after the failed call; an empty reason adds no dangling colon.
  if (const std::string why = registrar.LastError(); !why.empty()) err << ": " << why;
  err << "\n";
  return 1;
}

}  // namespace calcdbg
