#pragma once
// Serving a class to other processes of the same user (platform/localsocket.h
// describes the socket and messages). Each accepted connection asks for one
// object of the class (made by the class factory) and then calls it; the
// object is released when the client releases its proxy or the connection
// drops. A malformed message closes its connection; the listener goes on.
//
// The listener's own thread does all socket work. Object creation, calls and
// releases run on the thread the host chooses: Options::post hands each one to
// the host (a GUI posts it to its event loop) and the listener waits for it.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/classes.h"
#include "platform/files.h"

namespace platform {

class LocalServerListener {
 public:
  struct Options {
    // Runs `task` on the host's thread, later; empty runs it at once on the
    // listener's thread. A task posted while the listener stops may never run
    // or find nothing to do; it must be safe to drop.
    std::function<void(std::function<void()> task)> post;
    // Called through post once the last connection has closed (every served
    // object is released).
    std::function<void()> on_idle;
  };

  LocalServerListener();
  ~LocalServerListener();
  LocalServerListener(const LocalServerListener&) = delete;
  LocalServerListener& operator=(const LocalServerListener&) = delete;

  // Takes the class's lock file and starts listening on its socket.
  // CO_E_SERVER_EXEC_FAILURE (with error info) when another program serves
  // the class already or the socket cannot be made.
  HRESULT Start(const CLSID& clsid, ComPtr<IClassFactory> factory, Options options = {});
  // Closes the socket and every connection, releasing the served objects on
  // the calling thread. Not from inside a posted task.
  void Stop();

  bool Running() const { return thread_.joinable(); }
  const std::string& SocketPath() const { return socket_path_; }
  int32_t Connections() const { return connections_.load(); }

 private:
  struct Connection;
  struct Sync;
  void Loop();
  void Accept();
  // Sends what waits and handles the requests that came, one reply in flight
  // at a time; false when the connection misbehaved or broke.
  bool Pump(Connection& c);
  bool Handle(Connection& c, std::span<const uint8_t> body, std::vector<uint8_t>* reply);
  // Releases a connection's object on the host and forgets it.
  void Drop(size_t i);
  // Runs `task` through post and waits; false when stopping cancelled it.
  bool OnHost(const std::function<void()>& task);

  ComPtr<IClassFactory> factory_;
  Options options_;
  UniqueFd listen_fd_;
  UniqueFd lock_fd_;
  UniqueFd wake_read_, wake_write_;
  std::string socket_path_;
  std::thread thread_;
  std::vector<std::unique_ptr<Connection>> conns_;  // the listener thread's, until joined
  std::atomic<int32_t> connections_{0};
  // Shared with the tasks handed to post, which may outlive the listener.
  std::shared_ptr<Sync> sync_;
};

}  // namespace platform
