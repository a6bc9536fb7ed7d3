// ISimLink across processes. Requests (after the kCall kind byte):
//
//   1 SendBytes      i32 n, then max(n, 0) bytes       -> hr
//   2 ReceiveBytes   i32 wanted                        -> hr, i32 got, got bytes
//   3 PollCable                                        -> hr
//   4 SetCablePort   i32 port, i32 cable type          -> hr
//   5 CloseCable                                       -> hr
//
// Counts above kMaxLocalTransfer never leave the client (E_INVALIDARG) and
// make a request malformed at the server. Buffers stay the caller's: the
// proxy copies in and out, the stub lends the object a buffer for one call.
#include <algorithm>

#include "idl/simlink_marshal.h"

#include <mutex>

#include "idl/simlink.h"
#include "platform/marshal.h"

using namespace platform;

namespace {

// Carries each ISimLink call over a local channel as a method byte followed by its arguments. The
// proxy packs the call into a request and blocks in the channel's Call; the stub decodes it, calls
// the real object and writes the HRESULT first, then any output. Both ends share these method
// numbers and the field order, so a change to one needs the same change in the other. The
// registered marshaller supplies the factories for both ends.
enum Method : uint8_t { kSendBytes = 1, kReceiveBytes = 2, kPollCable = 3, kSetCablePort = 4, kCloseCable = 5 };

class SimLinkStub final : public LocalStub {
 public:
  explicit SimLinkStub(ComPtr<ISimLink> link) : link_(std::move(link)) {}

  // Returns false for a request that does not parse exactly, leftover bytes included, and does so
  // before the object is called. A failure of the object itself is still a true return, with its
  // HRESULT in the reply.
  bool Call(ByteReader& args, ByteWriter& reply) override {
    const uint8_t method = args.u8();
    switch (method) {
      case kSendBytes: {
        const int32_t n = args.i32();
        if (n > kMaxLocalTransfer) return false;
        // A negative count carries no payload but reaches the object unchanged: n = -1 reads 0
        // bytes, then calls SendBytes with -1.
        const auto data = args.bytes(static_cast<size_t>(std::max(n, 0)));
        if (!args.ok() || !args.at_end()) return false;
        // Gives the object a non-null pointer even when there are no bytes.
        const uint8_t none = 0;
        reply.i32(link_->SendBytes(data.empty() ? &none : data.data(), n));
        return true;
      }
      case kReceiveBytes: {
        const int32_t wanted = args.i32();
        if (!args.ok() || !args.at_end() || wanted > kMaxLocalTransfer) return false;
        // At least one byte, so that data() is not null when wanted is 0 or negative.
        std::vector<uint8_t> buffer(static_cast<size_t>(std::max(wanted, 1)));
        int32_t got = wanted;
        const HRESULT hr = link_->ReceiveBytes(buffer.data(), &got);
        // Bounds the object's count by the buffer: wanted 4 and got 6 sends 4 bytes. The bytes go
        // back even when hr is a failure, so a partial receive reaches the caller.
        got = std::clamp(got, 0, std::max(wanted, 0));
        reply.i32(hr).i32(got).bytes(buffer.data(), static_cast<size_t>(got));
        return true;
      }
      case kPollCable:
        if (!args.ok() || !args.at_end()) return false;
        reply.i32(link_->PollCable());
        return true;
      case kSetCablePort: {
        const int32_t port = args.i32();
        const int32_t type = args.i32();
        if (!args.ok() || !args.at_end()) return false;
        reply.i32(link_->SetCablePort(port, type));
        return true;
      }
      case kCloseCable:
        if (!args.ok() || !args.at_end()) return false;
        reply.i32(link_->CloseCable());
        return true;
      default:
        return false;
    }
  }

 private:
  ComPtr<ISimLink> link_;
};

class SimLinkProxy final : public ComObject<SimLinkProxy, ISimLink> {
 public:
  explicit SimLinkProxy(std::shared_ptr<LocalChannel> channel) : channel_(std::move(channel)) {}

  HRESULT SendBytes(const uint8_t* data, int32_t n) override {
    if (n > kMaxLocalTransfer) return E_INVALIDARG;
    // Null is accepted with n <= 0, as no byte is read from it.
    if (!data && n > 0) return E_POINTER;
    std::vector<uint8_t> req;
    ByteWriter w = Request(req, kSendBytes);
    w.i32(n);
    if (n > 0) w.bytes(data, static_cast<size_t>(n));
    return HrOnly(req);
  }

  HRESULT ReceiveBytes(uint8_t* buffer, int32_t* n) override {
    if (!buffer || !n) return E_POINTER;
    const int32_t wanted = *n;
    if (wanted > kMaxLocalTransfer) return E_INVALIDARG;
    std::vector<uint8_t> req;
    Request(req, kReceiveBytes).i32(wanted);
    HRESULT hr;
    std::vector<uint8_t> results;
    // t tells whether the call got through, hr what the object answered; hr is used only once t
    // succeeded.
    if (HRESULT t = channel_->Call(req, &hr, &results); FAILED(t)) return t;
    ByteReader r(results);
    const int32_t got = r.i32();
    // Checked before the copy, since the caller's buffer holds only wanted bytes.
    if (!r.ok() || got < 0 || got > std::max(wanted, 0)) return channel_->MarkBroken("the reply was malformed");
    if (!r.read(buffer, static_cast<size_t>(got)) || !r.at_end()) return channel_->MarkBroken("the reply was malformed");
    *n = got;
    return hr;
  }

  HRESULT PollCable() override { return Simple(kPollCable); }
  HRESULT SetCablePort(int32_t port, int32_t cableType) override {
    std::vector<uint8_t> req;
    Request(req, kSetCablePort).i32(port).i32(cableType);
    return HrOnly(req);
  }
  HRESULT CloseCable() override { return Simple(kCloseCable); }

 private:
  // The writer appends to req itself, so callers may drop it and send req.
  static ByteWriter Request(std::vector<uint8_t>& req, Method m) {
    ByteWriter w(req);
    w.u8(static_cast<uint8_t>(LocalMsg::kCall)).u8(m);
    return w;
  }
  HRESULT Simple(Method m) {
    std::vector<uint8_t> req;
    Request(req, m);
    return HrOnly(req);
  }
  // For methods that return only an HRESULT: any further result byte marks the channel broken.
  HRESULT HrOnly(const std::vector<uint8_t>& req) {
    HRESULT hr;
    std::vector<uint8_t> results;
    if (HRESULT t = channel_->Call(req, &hr, &results); FAILED(t)) return t;
    if (!results.empty()) return channel_->MarkBroken("the reply was malformed");
    return hr;
  }

  std::shared_ptr<LocalChannel> channel_;
};

std::unique_ptr<LocalStub> MakeStub(ComPtr<IUnknown> object) {
  ComPtr<ISimLink> link = object.As<ISimLink>();
  if (!link) return nullptr;
  return std::make_unique<SimLinkStub>(std::move(link));
}

// Detach passes the proxy's reference to the caller, who must read the pointer as ISimLink*.
HRESULT MakeProxy(std::shared_ptr<LocalChannel> channel, void** out) {
  *out = static_cast<ISimLink*>(SimLinkProxy::Create(std::move(channel)).Detach());
  return S_OK;
}

const LocalMarshaller kSimLinkMarshaller{&IID_ISimLink, &MakeStub, &MakeProxy};

}  // namespace

// May be called repeatedly and from several threads; registration happens once.
void RegisterSimLinkMarshaller() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterLocalMarshaller(kSimLinkMarshaller); });
}
