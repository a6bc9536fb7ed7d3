#pragma once
// Interfaces that can be used from another process through a local server.
// For each one a proxy (in the client: the interface's methods turned into
// requests on a LocalChannel) and a stub (in the server: requests turned back
// into calls on the served object). Only the interfaces listed in marshal.cpp
// cross processes; every other IID is refused with E_NOINTERFACE.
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

// Null when the interface does not cross processes.
const LocalMarshaller* FindLocalMarshaller(const IID& iid);

// The marshaller of each interface that crosses processes.
extern const LocalMarshaller kSimLinkMarshaller;

}  // namespace platform
