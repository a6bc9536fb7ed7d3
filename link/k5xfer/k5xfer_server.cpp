// The K5Xfer server library: the link object of the main model by its ProgIDs.
#include "link/object/link_object.h"
#include "platform/inproc.h"

namespace {

class CK5LinkObject final : public qwlink::CLinkObject {
 public:
  CK5LinkObject() : CLinkObject(qwlink::K5LinkModel()) {}
  static ComPtr<CK5LinkObject> Create() { return ComPtr<CK5LinkObject>(new CK5LinkObject()); }
};

const platform::ClassEntry kClasses[] = {
    platform::MakeClassEntry<CK5LinkObject>(CLSID_K5Xfer, kK5XferProgIdVersion, kK5XferProgId, "K5Xfer Class"),
};

}  // namespace

QW_INPROC_SERVER(kClasses)
