#pragma once
// Interfaces that can be used from another process through a local server.
// For each one a proxy (in the client: the interface's methods turned into
// requests on a LocalChannel) and a stub (in the server: requests turned back
// into calls on the served object). An interface crosses processes once its
// marshaller is registered (each interface's own library registers it, beside
// the interface); every other IID is refused with E_NOINTERFACE. The
// platform knows no interface of its own here.
#include <memory>

#include "platform/cursor.h"
#include "platform/localsocket.h"
#include "platform/unknown.h"

namespace platform {

// The server side of one connection's object.
class LocalStub {
 public:
  virtual ~LocalStub() = default;
  // Carries out one call whose method byte and arguments are in `args` and
  // writes the reply body after its kind byte (HRESULT, results). False when
  // the request is malformed: the connection is then closed without a reply.
  virtual bool Call(ByteReader& args, ByteWriter& reply) = 0;
};

struct LocalMarshaller {
  const IID* iid;
  // `object` answers *iid.
  std::unique_ptr<LocalStub> (*makeStub)(ComPtr<IUnknown> object);
  // A proxy for *iid with one reference, over a connection whose object
  // exists.
  HRESULT (*makeProxy)(std::shared_ptr<LocalChannel> channel, void** out);
};

// Makes an interface cross processes. `m` must live as long as the process;
// a second registration for the same IID is ignored. Any thread.
void RegisterLocalMarshaller(const LocalMarshaller& m);
// Null when the interface does not cross processes. Any thread.
const LocalMarshaller* FindLocalMarshaller(const IID& iid);

}  // namespace platform
