#include "platform/unknown.h"

namespace platform {

// Each shared library links its own copy of the platform library, so each
// module has its own count.
ModuleCount& ThisModule() {
  static ModuleCount count;
  return count;
}

}  // namespace platform
