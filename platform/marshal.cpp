#include "platform/marshal.h"

#include <iterator>

namespace platform {

const LocalMarshaller* FindLocalMarshaller(const IID& iid) {
  static const LocalMarshaller* const kAll[] = {&kSimLinkMarshaller};
  for (const LocalMarshaller* m : kAll)
    if (*m->iid == iid) return m;
  return nullptr;
}

}  // namespace platform
