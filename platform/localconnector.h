#pragma once
// The client side of local servers: the connector that platform::GetClassObject
// uses for a class registered with a LocalServer32 program. It is installed
// by default in the platform runtime (SetLocalServerConnector(nullptr) puts
// it back), so any program can create such a class by ProgID.
//
// Getting the class object connects to the class's socket. When nobody
// listens, the program registered for the class -- only that path, and only
// when it is a full path -- is started with "-Embedding" in a session of its
// own, and the socket is tried again until the start time limit on the
// platform clock runs out. The class object's CreateInstance asks the server
// for one object on one connection and hands back a proxy.
#include <cstdint>
#include <string>

#include "platform/classes.h"

namespace platform {

class SocketConnector final : public LocalServerConnector {
 public:
  static constexpr uint32_t kDefaultStartTimeoutMs = 30000;

  explicit SocketConnector(uint32_t start_timeout_ms = kDefaultStartTimeoutMs)
      : start_timeout_ms_(start_timeout_ms) {}

  // CO_E_SERVER_EXEC_FAILURE (with error info) when the program cannot be
  // started or does not begin serving in time; otherwise the failure of
  // ConnectLocalServer (E_ACCESSDENIED when the socket folder or the serving
  // program is not the user's).
  HRESULT GetClassObject(const ClassRecord& cls, const IID& iid, void** out) override;

 private:
  uint32_t start_timeout_ms_;
};

// The connector installed when no other is.
LocalServerConnector& DefaultLocalServerConnector();

// Starts `program` with the single argument "-Embedding", detached from this
// process (no zombie is left), standard input from /dev/null. The program
// must be a full path; it is not looked up in PATH.
HRESULT StartLocalServerProgram(const std::string& program);

}  // namespace platform
