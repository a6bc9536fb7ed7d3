#pragma once
// Calcdbg's link server class ("QWK5PlusSim.Link"): its class object, which
// serves creations inside Calcdbg directly and other programs through the
// local-server socket. Every call from another program runs on the UI thread,
// where the link server steps the machine.
#include <cstdint>
#include <functional>

#include "idl/simlink.h"
#include "platform/localserver.h"

namespace calcdbg {

// Makes the object behind each new link server instance, for a connection
// from another program or a creation inside Calcdbg; runs on the UI thread.
// The simulator side installs the maker of its CSimLink; until then (and
// after SetLinkObjectMaker({})) instances act as link servers with no
// machine to talk to.
using LinkObjectMaker = std::function<HRESULT(ComPtr<ISimLink>* out)>;
void SetLinkObjectMaker(LinkObjectMaker maker);

// A link server with no machine behind it: no byte goes in or comes out;
// the cable calls do nothing.
class NoMachineLink final : public platform::ComObject<NoMachineLink, ISimLink> {
 public:
  HRESULT SendBytes(const uint8_t* data, int32_t n) override;
  HRESULT ReceiveBytes(uint8_t* buffer, int32_t* n) override;
  HRESULT PollCable() override { return S_OK; }
  HRESULT SetCablePort(int32_t, int32_t) override { return S_OK; }
  HRESULT CloseCable() override { return S_OK; }
};

class LinkClassServer {
 public:
  using Post = std::function<void(std::function<void()>)>;

  LinkClassServer() = default;
  ~LinkClassServer() { Stop(); }
  LinkClassServer(const LinkClassServer&) = delete;
  LinkClassServer& operator=(const LinkClassServer&) = delete;

  // Registers the class object for creations in this process (always) and
  // starts serving other programs. `post` queues a task on the UI thread;
  // `on_idle` runs there when the last other program has let go. A failure
  // to serve others (another Calcdbg serves them already, or the socket
  // folder is unusable) is returned with error info; the class object stays
  // registered.
  HRESULT Start(Post post, std::function<void()> on_idle);
  // Stops serving others (their objects are released) and revokes the class
  // object. From the UI thread.
  void Stop();

  bool ServingOthers() const { return listener_.Running(); }
  // Connections from other programs, each holding at most one object.
  int32_t Clients() const { return listener_.Connections(); }

 private:
  platform::LocalServerListener listener_;
  uint32_t cookie_ = 0;
};

}  // namespace calcdbg
