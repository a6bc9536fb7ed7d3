#include "debugger/core/link_registration.h"

namespace calcdbg {

// The per-user class registry is not part of the build yet.
ClassRegistrar* PlatformClassRegistrar() { return nullptr; }

}  // namespace calcdbg
