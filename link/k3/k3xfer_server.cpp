// The K3Xfer server library: the link object of the QW-K3 by its ProgIDs.
#include "link/k3/k3_link_model.h"
#include "link/object/link_object.h"
#include "platform/inproc.h"

namespace {

class CK3LinkObject final : public qwlink::CLinkObject {
 public:
  CK3LinkObject() : CLinkObject(qwlink::K3LinkModel()) {}
  static ComPtr<CK3LinkObject> Create() { return ComPtr<CK3LinkObject>(new CK3LinkObject()); }
};

const platform::ClassEntry kClasses[] = {
    platform::MakeClassEntry<CK3LinkObject>(CLSID_K3Xfer, kK3XferProgIdVersion, kK3XferProgId, "K3Xfer Class"),
};

}  // namespace

QW_INPROC_SERVER(kClasses)
