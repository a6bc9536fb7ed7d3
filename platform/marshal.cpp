/*
 * Keeps a list of marshaller pointers, not copies, behind one mutex; registering and finding both
 * scan it by IID value.
 */
#include "platform/marshal.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {

std::mutex& TableLock() {
  // Built on first use, so a registration from another file's static initialiser finds it ready.
  static std::mutex m;
  return m;
}

std::vector<const LocalMarshaller*>& Table() {
  static std::vector<const LocalMarshaller*> table;
  return table;
}

}  // namespace

void RegisterLocalMarshaller(const LocalMarshaller& m) {
  std::lock_guard lock(TableLock());
  for (const LocalMarshaller* known : Table())
    if (*known->iid == *m.iid) return;
  Table().push_back(&m);
}

const LocalMarshaller* FindLocalMarshaller(const IID& iid) {
  std::lock_guard lock(TableLock());
  for (const LocalMarshaller* m : Table())
    if (*m->iid == iid) return m;
  return nullptr;
}

}  // namespace platform
