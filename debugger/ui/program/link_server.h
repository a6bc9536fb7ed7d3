#pragma once
// Calcdbg's link server class ("QWK5PlusSim.Link") offered to other programs:
// the simulator's one class object (sim::CreateSimLinkClassObject), which
// serves creations inside Calcdbg directly and other programs through the
// local-server socket. Every instance acts on the current machine and gives
// the same answers wherever it was made. Calls from other programs run on the
// listener's thread (one at a time); a transfer there is a job of the
// machine's session, which that thread waits for without the user
// interface.
#include <cstdint>
#include <functional>

#include "idl/simlink.h"
#include "platform/localserver.h"

namespace calcdbg {

class LinkClassServer {
 public:
  using Post = std::function<void(std::function<void()>)>;

  LinkClassServer() = default;
  ~LinkClassServer() { Stop(); }
  LinkClassServer(const LinkClassServer&) = delete;
  LinkClassServer& operator=(const LinkClassServer&) = delete;

  // Registers the class object for creations in this process (always) and
  // starts serving other programs. `post` hands the calls of other
  // programs to the thread that runs them (empty: the listener's own);
  // `on_idle` runs through it when the last other program has let go. A failure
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
