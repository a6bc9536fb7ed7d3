// The local server's messages as a client process sends them: the framing
// (a 32-bit length and a body) read from a socket, and each call body handed
// to the link interface's stub, as the server does for a connection. The
// served object is a small echo; every reply must be well formed.
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "idl/simlink.h"
#include "idl/simlink_marshal.h"
#include "platform/marshal.h"

namespace {

class EchoLink final : public platform::ComObject<EchoLink, ISimLink> {
 public:
  HRESULT SendBytes(const uint8_t* data, int32_t n) override {
    for (int32_t i = 0; i < n; ++i) queue_.push_back(data[i]);
    if (queue_.size() > (1u << 20)) queue_.clear();
    return S_OK;
  }
  HRESULT ReceiveBytes(uint8_t* buffer, int32_t* n) override {
    int32_t got = 0;
    while (got < *n && !queue_.empty()) {
      buffer[got++] = queue_.front();
      queue_.pop_front();
    }
    const bool all = got == *n;
    *n = got;
    return all ? S_OK : E_FAIL;
  }
  HRESULT PollCable() override { return S_OK; }
  HRESULT SetCablePort(int32_t port, int32_t) override { return port < 0 ? E_INVALIDARG : S_OK; }
  HRESULT CloseCable() override { return S_FALSE; }

 private:
  std::deque<uint8_t> queue_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Framing: the bytes arrive on a socket whose other end then closes.
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = write(fds[1], data + sent, size - sent);
    if (n <= 0) break;
    sent += size_t(n);
  }
  shutdown(fds[1], SHUT_WR);
  std::vector<std::vector<uint8_t>> bodies;
  std::vector<uint8_t> body;
  while (bodies.size() < 16 && platform::ReadLocalMessage(fds[0], &body)) {
    FUZZ_CHECK(!body.empty() && body.size() <= platform::kMaxLocalMessage);
    bodies.push_back(body);
  }
  close(fds[0]);
  close(fds[1]);

  // Calls: the arguments of each call message the socket gave (after the
  // kind byte), and the input itself as one call's arguments.
  std::vector<std::vector<uint8_t>> calls;
  for (const auto& b : bodies)
    if (b[0] == uint8_t(platform::LocalMsg::kCall)) calls.emplace_back(b.begin() + 1, b.end());
  calls.emplace_back(data, data + size);
  // The link interface's marshaller registers itself, as a program does once.
  static const bool registered = (RegisterSimLinkMarshaller(), true);
  (void)registered;
  const platform::LocalMarshaller* marshaller = platform::FindLocalMarshaller(ISimLink::iid);
  FUZZ_CHECK(marshaller != nullptr);
  platform::ComPtr<EchoLink> link = EchoLink::Create();
  auto stub = marshaller->makeStub(platform::ComPtr<IUnknown>(static_cast<ISimLink*>(link.Get())));
  for (const auto& b : calls) {
    platform::ByteReader args(b);
    std::vector<uint8_t> reply;
    platform::ByteWriter out(reply);
    if (stub->Call(args, out)) FUZZ_CHECK(reply.size() >= 4);  // at least the HRESULT
  }
  return 0;
}
