// The simulator stream against a link server double: the port it accepts,
// the order of its checks, one link-server call per transfer, progress, and
// who lets go of the link server when.
#include <gtest/gtest.h>

#include <utility>

#include <atomic>
#include <functional>
#include <vector>

#include "io/simulator/emulink/emulink_stream.h"
#include "platform/classes.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "platform/classstore.h"
#include "platform/variant.h"

namespace {

using emulink::CEmulinkStream;
using Bytes = std::vector<uint8_t>;

// A link server that records each call. Receive serves queued bytes: fewer
// than wanted fail as the real server does, unless `partial` lets it answer
// S_OK with what it has.
class FakeLink final : public platform::ComObject<FakeLink, ISimLink> {
 public:
  static std::atomic<int32_t>& Live() {
    static std::atomic<int32_t> live{0};
    return live;
  }
  FakeLink() { Live().fetch_add(1); }
  ~FakeLink() override { Live().fetch_sub(1); }

  HRESULT SendBytes(const uint8_t* data, int32_t n) override {
    sends.push_back(n);
    if (record) sent.insert(sent.end(), data, data + n);
    return send_result;
  }
  HRESULT ReceiveBytes(uint8_t* buffer, int32_t* n) override {
    receives.push_back(*n);
    int32_t got = 0;
    while (got < *n && !queued.empty()) {
      buffer[got++] = queued.front();
      queued.erase(queued.begin());
    }
    const bool all = got == *n;
    *n = got;
    return all || partial ? S_OK : E_FAIL;
  }
  HRESULT PollCable() override { return S_OK; }
  HRESULT SetCablePort(int32_t, int32_t) override { return S_OK; }
  HRESULT CloseCable() override { return S_OK; }

  std::vector<int32_t> sends, receives;
  Bytes sent, queued;
  HRESULT send_result = S_OK;
  bool record = true;
  bool partial = false;
};

// Calcdbg's class object for the link server: hands out the next prepared
// link, or a new one.
class FakeLinkFactory final : public platform::ComObject<FakeLinkFactory, IClassFactory> {
 public:
  static constexpr bool kNoModuleLock = true;
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<FakeLink> link = next ? std::move(next) : FakeLink::Create();
    last = link;
    return link->QueryInterface(iid, out);
  }
  HRESULT LockServer(bool) override { return S_OK; }
  ComPtr<FakeLink> next, last;
};

class Sink final : public platform::ComObject<Sink, _ISeqStreamEvents> {
 public:
  HRESULT PercentChanged(int32_t percent) override {
    percents.push_back(percent);
    if (on_event) on_event();
    return S_OK;
  }
  std::vector<int32_t> percents;
  std::function<void()> on_event;
};

class EmulinkStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registry_.Status(), S_OK);
    ASSERT_EQ(registry_.Serve(factory_.Get()), S_OK);
    stream_->FindConnectionPoint(_ISeqStreamEvents::iid, point_.Put());
    ASSERT_TRUE(point_);
    ASSERT_EQ(point_->Advise(sink_.Get(), &sink_cookie_), S_OK);
  }
  void TearDown() override {
    stream_.Reset();
    point_.Reset();
    registry_.StopServing();
    factory_->next.Reset();
    factory_->last.Reset();
    EXPECT_EQ(FakeLink::Live().load(), 0);
  }
  FakeLink& Connect() {
    EXPECT_EQ(stream_->AdvisePort("QWK5PlusSim.Link"), S_OK);
    return *factory_->last.Get();
  }

  emulink_testing::StreamRegistry registry_;
  ComPtr<FakeLinkFactory> factory_ = FakeLinkFactory::Create();
  ComPtr<CEmulinkStream> stream_ = CEmulinkStream::Create();
  ComPtr<IConnectionPoint> point_;
  ComPtr<Sink> sink_ = Sink::Create();
  uint32_t sink_cookie_ = 0;
};

TEST_F(EmulinkStreamTest, AdvisePortTakesOnlyTheLinkServersNameAsWritten) {
  for (const char* port : {"", "qwk5plussim.link", "QWK5PLUSSIM.LINK", "QWK5PlusSim.Link.1", "QWK5PlusSim.Link ",
                           "COM1", "../QWK5PlusSim.Link"}) {
    EXPECT_EQ(stream_->AdvisePort(port), E_INVALIDARG) << '"' << port << '"';
    EXPECT_FALSE(stream_->IsConnected()) << port;
  }
  EXPECT_FALSE(factory_->last);  // nothing was created
  EXPECT_EQ(stream_->AdvisePort("QWK5PlusSim.Link"), S_OK);
  EXPECT_TRUE(stream_->IsConnected());
}

TEST_F(EmulinkStreamTest, AdvisePortFailsWhenTheLinkServerCannotBeFound) {
  // Not in the class store: its class id cannot be found.
  ASSERT_EQ(platform::UpdateClassStore([](platform::ClassStore& s) {
              s.RemoveClass(CLSID_Link);
              return S_OK;
            }),
            S_OK);
  EXPECT_EQ(stream_->AdvisePort("QWK5PlusSim.Link"), E_INVALIDARG);
  EXPECT_FALSE(stream_->IsConnected());
}

TEST_F(EmulinkStreamTest, AdvisePortReturnsTheCreationsCodeWhenNothingServesTheLinkServer) {
  Connect();
  // Known, but no program serves it now: the creation's code, and the stream
  // is left as it was.
  registry_.StopServing();
  EXPECT_EQ(stream_->AdvisePort("QWK5PlusSim.Link"), REGDB_E_CLASSNOTREG);
  EXPECT_TRUE(stream_->IsConnected());
  EXPECT_EQ(stream_->Close(), S_OK);
  EXPECT_EQ(stream_->AdvisePort("QWK5PlusSim.Link"), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(stream_->IsConnected());
  uint8_t b[4] = {};
  int32_t n = 0;
  EXPECT_EQ(stream_->Write(b, 4, &n), E_ACCESSDENIED);
}

TEST_F(EmulinkStreamTest, ChecksComeInOrderNotConnectedThenPointersThenCount) {
  uint8_t b[8] = {};
  int32_t n = 5;
  // Before AdvisePort: refused before the null pointers are looked at.
  EXPECT_EQ(stream_->Write(nullptr, 8, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(stream_->Read(nullptr, 8, nullptr), E_ACCESSDENIED);
  FakeLink& link = Connect();
  EXPECT_EQ(stream_->Write(nullptr, 8, &n), E_POINTER);
  EXPECT_EQ(stream_->Write(b, 8, nullptr), E_POINTER);
  EXPECT_EQ(stream_->Read(nullptr, 8, &n), E_POINTER);
  EXPECT_EQ(stream_->Read(b, -1, &n), E_INVALIDARG);
  EXPECT_EQ(stream_->Write(b, INT32_MIN, &n), E_INVALIDARG);
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(link.sends.empty());
  EXPECT_TRUE(link.receives.empty());
  // A count of 0 on an idle stream moves nothing and leaves the count alone.
  EXPECT_EQ(stream_->Write(b, 0, &n), S_OK);
  EXPECT_EQ(stream_->Read(b, 0, &n), S_OK);
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(link.sends.empty());
  EXPECT_TRUE(link.receives.empty());
  // After Close: refused again, until the next AdvisePort.
  EXPECT_EQ(stream_->Close(), S_OK);
  EXPECT_EQ(stream_->Read(b, 8, &n), E_ACCESSDENIED);
  EXPECT_EQ(stream_->Write(b, 8, &n), E_ACCESSDENIED);
  Connect();
  EXPECT_EQ(stream_->Write(b, 8, &n), S_OK);
}

TEST_F(EmulinkStreamTest, AWriteIsOneSendAndReportsProgressOnlyAboveFiveHundredBytes) {
  FakeLink& link = Connect();
  struct Case {
    int32_t cb;
    std::vector<int32_t> percents;
  } cases[] = {{600, {100}}, {500, {}}, {501, {100}}, {1, {}}};
  for (const Case& c : cases) {
    link.sends.clear();
    link.sent.clear();
    sink_->percents.clear();
    Bytes data(static_cast<size_t>(c.cb));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    int32_t n = -3;  // whatever the caller left there
    ASSERT_EQ(stream_->Write(data.data(), c.cb, &n), S_OK) << c.cb;
    EXPECT_EQ(n, c.cb);
    EXPECT_EQ(link.sends, std::vector<int32_t>{c.cb});
    EXPECT_EQ(link.sent, data);
    EXPECT_EQ(sink_->percents, c.percents) << c.cb;
  }
}

TEST_F(EmulinkStreamTest, AReadThatGetsTooFewBytesFailsWithNothingCounted) {
  FakeLink& link = Connect();
  link.queued = {1, 2, 3, 4};
  uint8_t b[10] = {};
  int32_t n = 9;
  EXPECT_EQ(stream_->Read(b, 10, &n), E_FAIL);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(link.receives, std::vector<int32_t>{10});
  // The stream stays usable: the next transfer starts afresh.
  link.queued = Bytes(600, 0x5A);
  Bytes big(600);
  ASSERT_EQ(stream_->Read(big.data(), 600, &n), S_OK);
  EXPECT_EQ(n, 600);
  EXPECT_EQ(big, Bytes(600, 0x5A));
  EXPECT_EQ(sink_->percents, std::vector<int32_t>{100});
}

TEST_F(EmulinkStreamTest, AFailedSendReturnsTheServersCodeAndClosesTheTransfer) {
  FakeLink& link = Connect();
  link.send_result = E_FAIL;
  Bytes data(700);
  int32_t n = 0;
  EXPECT_EQ(stream_->Write(data.data(), 700, &n), E_FAIL);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(sink_->percents.empty());
  link.send_result = S_OK;
  EXPECT_EQ(stream_->Write(data.data(), 700, &n), S_OK);
  EXPECT_EQ(n, 700);
}

TEST_F(EmulinkStreamTest, AServerThatMovesOnlyPartLeavesTheTransferOpenToContinue) {
  FakeLink& link = Connect();
  link.partial = true;
  link.queued = Bytes(300, 1);
  Bytes b(600);
  int32_t n = 0;
  ASSERT_EQ(stream_->Read(b.data(), 600, &n), E_PENDING);
  EXPECT_EQ(n, 300);
  link.queued = Bytes(300, 2);
  ASSERT_EQ(stream_->Read(b.data(), 600, &n), S_OK);
  EXPECT_EQ(n, 600);
  EXPECT_EQ(link.receives, (std::vector<int32_t>{600, 300}));
  Bytes want(300, 1);
  want.resize(600, 2);
  EXPECT_EQ(b, want);
  EXPECT_EQ(sink_->percents, (std::vector<int32_t>{50, 100}));
}

TEST_F(EmulinkStreamTest, PercentOfAHugeTransferDoesNotOverflow) {
  FakeLink& link = Connect();
  link.record = false;
  const int32_t cb = 40'000'000;  // cb x 100 is past 32 bits
  Bytes data(static_cast<size_t>(cb));
  int32_t n = 0;
  ASSERT_EQ(stream_->Write(data.data(), cb, &n), S_OK);
  EXPECT_EQ(sink_->percents, std::vector<int32_t>{100});
}

TEST_F(EmulinkStreamTest, TheLinkServerIsLetGoByCloseByASecondAdviseAndByTheStreamsEnd) {
  Connect();
  EXPECT_EQ(FakeLink::Live().load(), 1);
  factory_->last.Reset();
  Connect();  // the first server goes
  factory_->last.Reset();
  EXPECT_EQ(FakeLink::Live().load(), 1);
  EXPECT_EQ(stream_->Close(), S_OK);
  EXPECT_EQ(FakeLink::Live().load(), 0);
  EXPECT_EQ(stream_->Close(), S_OK);  // twice is harmless

  Connect();
  factory_->last.Reset();
  EXPECT_EQ(FakeLink::Live().load(), 1);
  stream_.Reset();  // a link module that never called Close
  point_.Reset();
  EXPECT_EQ(FakeLink::Live().load(), 0);
}

TEST_F(EmulinkStreamTest, ASinkMayCallBackIntoTheStreamWhileItIsTold) {
  Connect();
  Bytes data(600);
  int32_t inner = 0;
  sink_->on_event = [&] {
    // The same thread, inside the stream's transfer lock.
    EXPECT_EQ(stream_->Write(data.data(), 10, &inner), S_OK);
    EXPECT_EQ(stream_->Close(), S_OK);
  };
  int32_t n = 0;
  EXPECT_EQ(stream_->Write(data.data(), 600, &n), S_OK);
  EXPECT_EQ(n, 600);
  EXPECT_EQ(inner, 10);
  EXPECT_EQ(stream_->Write(data.data(), 600, &n), E_ACCESSDENIED);
  EXPECT_EQ(point_->Unadvise(sink_cookie_), S_OK);
}

TEST_F(EmulinkStreamTest, ErrorInfoAndEventInterfaces) {
  EXPECT_EQ(stream_->InterfaceSupportsErrorInfo(ISeqStream::iid), S_OK);
  EXPECT_EQ(stream_->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  ComPtr<IConnectionPoint> none;
  EXPECT_EQ(stream_->FindConnectionPoint(ISeqStream::iid, none.Put()), CONNECT_E_NOCONNECTION);
  EXPECT_FALSE(none);
  EXPECT_TRUE(stream_.As<ISupportErrorInfo>());
  EXPECT_TRUE(stream_.As<IDispatch>());
}

// A late-bound host's event sink: nothing but an IDispatch that answers the
// event interface id, as a script engine's sink does. It is told only
// through Invoke.
class ScriptSink final : public platform::ComObject<ScriptSink, IDispatch> {
 public:
  void* QueryExtra(const IID& iid) { return iid == DIID__ISeqStreamEvents ? static_cast<IDispatch*>(this) : nullptr; }
  HRESULT Invoke(int32_t dispid, platform::Variant* args, uint32_t argc, platform::Variant* result) override {
    calls.push_back({dispid, argc, argc == 1 && args && args[0].AsI4() ? *args[0].AsI4() : -1});
    if (result) *result = platform::Variant(int32_t{0});
    return S_OK;
  }
  struct Call {
    int32_t dispid;
    uint32_t argc;
    int32_t percent;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
};

// A host that knows the stream only by ProgID and late binding: it drives
// AdvisePort, Write, Read and Close through the stream's IDispatch, and its
// own IDispatch sink hears the progress of the transfers above 500 bytes as
// Invoke(1, percent).
TEST_F(EmulinkStreamTest, ALateBoundHostDrivesTheStreamAndHearsItsProgress) {
  ASSERT_EQ(registry_.Library(QW_EMULINK_LIBRARY).Status(), S_OK);
  ComPtr<IDispatch> stream;
  ASSERT_EQ(platform::CreateInstance("Emulink.EmulinkStream", &stream), S_OK);
  ASSERT_TRUE(stream);
  // IDispatch and ISeqStream are one table.
  ComPtr<ISeqStream> seq = stream.As<ISeqStream>();
  ASSERT_TRUE(seq);
  EXPECT_EQ(static_cast<IDispatch*>(seq.Get()), stream.Get());

  auto sink = ScriptSink::Create();
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(stream.As<IConnectionPointContainer>()->FindConnectionPoint(DIID__ISeqStreamEvents, point.Put()), S_OK);
  uint32_t cookie = 0;
  ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);

  platform::Variant result;
  platform::Variant port(platform::Bstr("QWK5PlusSim.Link"));
  ASSERT_EQ(stream->Invoke(DISPID_SEQSTREAM_ADVISEPORT, &port, 1, &result), S_OK);
  FakeLink& link = *factory_->last.Get();

  Bytes data(600);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3);
  platform::Variant write[3] = {platform::Variant(platform::SafeArray::FromBytes(data)), platform::Variant(int32_t{600}),
                                platform::Variant(int32_t{0})};
  ASSERT_EQ(stream->Invoke(DISPID_SEQSTREAM_WRITE, write, 3, &result), S_OK);
  EXPECT_EQ(link.sent, data);
  ASSERT_TRUE(write[2].AsI4());
  EXPECT_EQ(*write[2].AsI4(), 600);

  link.queued = Bytes(700, 0x5A);
  link.queued[0] = 0x11;
  platform::Variant read[3] = {platform::Variant(), platform::Variant(int32_t{700}), platform::Variant(int32_t{0})};
  ASSERT_EQ(stream->Invoke(DISPID_SEQSTREAM_READ, read, 3, &result), S_OK);
  ASSERT_TRUE(read[0].AsArray());
  const auto got = std::as_const(*read[0].AsArray()).Bytes();
  ASSERT_EQ(got.size(), 700u);
  EXPECT_EQ(got[0], 0x11);
  EXPECT_EQ(got[699], 0x5A);
  EXPECT_EQ(*read[2].AsI4(), 700);

  // Two transfers above 500 bytes: 100 percent each, dispid 1, one argument.
  const std::vector<ScriptSink::Call> told = {{1, 1, 100}, {1, 1, 100}};
  EXPECT_EQ(sink->calls, told);

  // Wrong shapes are refused before anything moves.
  platform::Variant short_write[3] = {platform::Variant(platform::SafeArray::FromBytes(Bytes(3))),
                                      platform::Variant(int32_t{4}), platform::Variant(int32_t{0})};
  EXPECT_EQ(stream->Invoke(DISPID_SEQSTREAM_WRITE, short_write, 3, &result), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(stream->Invoke(DISPID_SEQSTREAM_WRITE, short_write, 2, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(stream->Invoke(9, nullptr, 0, &result), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(link.sent.size(), 600u);

  ASSERT_EQ(stream->Invoke(DISPID_SEQSTREAM_CLOSE, nullptr, 0, &result), S_OK);
  EXPECT_EQ(stream->Invoke(DISPID_SEQSTREAM_WRITE, write, 3, &result), E_ACCESSDENIED);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  factory_->last.Reset();
}

// A sink of the event interface in C++ is told through its Invoke too.
TEST_F(EmulinkStreamTest, AnEventInterfaceSinkIsToldThroughItsInvoke) {
  platform::Variant percent(int32_t{42});
  platform::Variant result;
  ASSERT_EQ(sink_->Invoke(1, &percent, 1, &result), S_OK);
  EXPECT_EQ(sink_->percents, std::vector<int32_t>{42});
  EXPECT_EQ(sink_->Invoke(2, &percent, 1, &result), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(sink_->Invoke(1, &percent, 0, &result), DISP_E_BADPARAMCOUNT);
}

TEST_F(EmulinkStreamTest, TheServerLibraryIsCreatedByBothProgIdsAndUnregistered) {
  ASSERT_EQ(registry_.Library(QW_EMULINK_LIBRARY).Status(), S_OK);
  for (const char* progId : {"Emulink.EmulinkStream", "Emulink.EmulinkStream.1"}) {
    ComPtr<ISeqStream> s;
    ASSERT_EQ(platform::CreateInstance(progId, &s), S_OK) << progId;
    EXPECT_EQ(s->AdvisePort("QWK5PlusSim.Link"), S_OK);
    uint8_t b[3] = {7, 8, 9};
    int32_t n = 0;
    EXPECT_EQ(s->Write(b, 3, &n), S_OK);
    EXPECT_EQ(factory_->last->sent, (Bytes{7, 8, 9}));
    factory_->last.Reset();
    EXPECT_EQ(s->Close(), S_OK);
  }
  ASSERT_EQ(platform::RegisterServerLibrary(QW_EMULINK_LIBRARY, /*unregister=*/true), S_OK);
  CLSID clsid;
  EXPECT_EQ(platform::ClsidFromProgId("Emulink.EmulinkStream", &clsid), CO_E_CLASSSTRING);
}

}  // namespace
