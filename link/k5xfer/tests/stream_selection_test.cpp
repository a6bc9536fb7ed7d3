// Choosing, opening and closing the stream: cable classes made by type and
// advised around every operation, a handed-over stream left alone, and the
// failure values and descriptions of each refusal.
#include <gtest/gtest.h>

#include "idl/cable_streams.h"
#include "link/common/link_errors.h"
#include "link/k5xfer/tests/link_fixture.h"
#include "platform/classes.h"
#include "testsupport/fake_clock.h"

namespace qwlink::testing {
namespace {

using platform::Bstr;

// A class object that hands out one shared counting stream, or an object
// without the stream interface.
class FakeCableClass final : public platform::ComObject<FakeCableClass, IClassFactory> {
 public:
  // CreateInstance hands out the same stream while not_a_stream is false, so the stream's counters
  // add up over several links in one test.
  static constexpr bool kNoModuleLock = true;
  ComPtr<CountingStream> stream = CountingStream::Create();
  bool not_a_stream = false;
  int made = 0;
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    ++made;
    // The query runs on a fresh class object, which offers IClassFactory; asking it for the stream
    // interface fails although an instance was made and counted.
    if (not_a_stream) return FakeCableClass::Create()->QueryInterface(iid, out);  // no ISeqStream
    return stream->QueryInterface(iid, out);
  }
  HRESULT LockServer(bool) override { return S_OK; }
};

class StreamSelection : public ::testing::Test {
 protected:
  // The caller gets the class object back to read its counters or change its behaviour. A failed
  // ASSERT_EQ leaves just this helper, not the test that called it, and no cookie is stored for
  // TearDown.
  void Register(const CLSID& clsid, ComPtr<FakeCableClass>& cls) {
    cls = FakeCableClass::Create();
    uint32_t cookie = 0;
    ASSERT_EQ(platform::RegisterClassObject(clsid, cls.Get(), CLSCTX_INPROC_SERVER, &cookie), S_OK);
    cookies_.push_back(cookie);
  }
  void TearDown() override {
    // A registration left behind would let the test for unregistered cables find a class, so it
    // must end with the test that made it.
    for (uint32_t c : cookies_) platform::RevokeClassObject(c);
    platform::ClearErrorInfo();
  }
  FakeClockScope clock_;
  std::vector<uint32_t> cookies_;
};

TEST_F(StreamSelection, EachOperationOnACableAdvisesAndClosesOnce) {
  const struct {
    int32_t type;
    CLSID clsid;
    const char* port;
  } cables[] = {{QW_SerialGray, CLSID_SerialGrayStream, "COM1"},
                {QW_SerialBlack, CLSID_SerialBlackStream, "2"},
                {QW_USB, CLSID_USBStream, "USB"}};
  ComPtr<FakeCableClass> classes[3];
  // With the three classes registered before the first link exists, a cable type that picked the
  // wrong class would show up in that class's counters.
  for (int i = 0; i < 3; ++i) Register(cables[i].clsid, classes[i]);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cables[i].port);
    auto link = NewLink();
    ASSERT_EQ(link->AdviseStream(cables[i].type, Bstr(cables[i].port)), S_OK);
    CountingStream& s = *classes[i]->stream;
    EXPECT_EQ(s.advised, 0) << "the port opens at the first operation, not before";
    ASSERT_EQ(link->SendKey(Bstr("_clear")), S_OK);
    ASSERT_EQ(link->SendKey(Bstr("_enter")), S_OK);
    // Two keys are two operations, and each opens and closes the port: advised and closed reach 2
    // while made stays at 1.
    EXPECT_EQ(s.advised, 2);
    EXPECT_EQ(s.closed, 2);
    EXPECT_EQ(s.last_port, cables[i].port);
    EXPECT_EQ(classes[i]->made, 1) << "the stream object survives between operations";
    EXPECT_FALSE(link->Connected());
    EXPECT_EQ(s.calc->keys.size(), 2u);
  }
}

TEST_F(StreamSelection, AHandedOverStreamIsNeverAdvisedOrClosedBetweenOperations) {
  auto link = NewLink();
  auto s = CountingStream::Create();
  ASSERT_EQ(link->SetStream(s.Get()), S_OK);
  EXPECT_EQ(link->StreamValue(), "Custom");
  ASSERT_EQ(link->SendKey(Bstr("_clear")), S_OK);
  ASSERT_EQ(link->SendKey(Bstr("_enter")), S_OK);
  // The two operations leave both counters at 0 and the link connected; a registered cable would
  // have reached 2 and been disconnected.
  EXPECT_EQ(s->advised, 0);
  EXPECT_EQ(s->closed, 0);
  EXPECT_TRUE(link->Connected());
  ComPtr<ISeqStream> got;
  ASSERT_EQ(link->GetStream(got.Put()), S_OK);
  // GetStream hands out an ISeqStream pointer, so the counting stream is cast to the same
  // interface before the addresses are compared.
  EXPECT_EQ(got.Get(), static_cast<ISeqStream*>(s.Get()));
  EXPECT_EQ(link->GetStream(nullptr), E_POINTER);
}

TEST_F(StreamSelection, AnUnregisteredCableIsAComponentFailureNamedByItsModule) {
  const struct {
    int32_t type;
    const char* text;
  } cases[] = {{QW_SerialGray, "QWSerial.dll:Component not found or not valid."},
               {QW_SerialBlack, "QWSerialB.dll:Component not found or not valid."},
               {QW_USB, "QWUSB.dll:Component not found or not valid."}};
  for (const auto& c : cases) {
    auto link = NewLink();
    // The stream object is made inside AdviseStream, so a missing class shows here already, while
    // a port problem waits for the first operation.
    EXPECT_EQ(link->AdviseStream(c.type, Bstr("1")), LINK_E_COMPONENT);
    EXPECT_EQ(TakeDescription(), c.text);
    // The type and value stay; the next operation tries again and says the same.
    EXPECT_EQ(link->StreamType(), c.type);
    EXPECT_EQ(link->SendKey(Bstr("_clear")), LINK_E_COMPONENT);
    EXPECT_EQ(TakeDescription(), c.text);
  }
}

TEST_F(StreamSelection, AClassWithoutTheStreamInterfaceIsAComponentFailure) {
  ComPtr<FakeCableClass> cls;
  Register(CLSID_SerialBlackStream, cls);
  // Set after Register, which replaces cls with a new class object.
  cls->not_a_stream = true;
  auto link = NewLink();
  EXPECT_EQ(link->AdviseStream(QW_SerialBlack, Bstr("1")), LINK_E_COMPONENT);
  EXPECT_EQ(TakeDescription(), "QWSerialB.dll:Component not found or not valid.");
}

TEST_F(StreamSelection, PortRefusalsBecomeLinkFailuresWithTheValue) {
  ComPtr<FakeCableClass> cls;
  Register(CLSID_SerialGrayStream, cls);
  const struct {
    HRESULT advise;
    HRESULT expect;
    const char* text;
  } cases[] = {
      {E_ACCESSDENIED, LINK_E_PORT_DENIED, "COM3:The port is not available: read/write access is denied."},
      {E_INVALIDARG, LINK_E_STREAM_VALUE, "COM3:The given stream value is not valid."},
      {E_FAIL, E_FAIL, ""},
  };
  for (const auto& c : cases) {
    auto link = NewLink();
    ASSERT_EQ(link->AdviseStream(QW_SerialGray, Bstr("COM3")), S_OK);
    // The link already holds this shared stream, so changing its result now decides how the next
    // operation opens.
    cls->stream->advise_result = c.advise;
    // Starts at -1 so that the 0 checked below must have been written by IsBusy.
    int32_t busy = -1;
    EXPECT_EQ(link->SendKey(Bstr("_clear")), c.expect);
    EXPECT_EQ(TakeDescription(), c.text);
    EXPECT_FALSE(link->Connected());
    ASSERT_EQ(link->IsBusy(&busy), S_OK);
    EXPECT_EQ(busy, 0);
    // The stream is kept and advised again next time.
    cls->stream->advise_result = S_OK;
    // The same link recovers without another AdviseStream, and the shared stream is left accepting
    // for the next case.
    EXPECT_EQ(link->SendKey(Bstr("_clear")), S_OK);
  }
}

TEST_F(StreamSelection, StreamTypesWithoutAClass) {
  auto link = NewLink();
  auto s = CountingStream::Create();
  ASSERT_EQ(link->SetStream(s.Get()), S_OK);
  // Outside 1-5: refused at once, nothing changes, no description.
  platform::SetErrorDescription("before");
  for (int32_t t : {0, 6, 7, -1}) EXPECT_EQ(link->AdviseStream(t, Bstr("x")), LINK_E_STREAM_TYPE) << t;
  // Text set beforehand and still there proves that the four refusals wrote no description.
  EXPECT_EQ(TakeDescription(), "before");
  ComPtr<ISeqStream> got;
  link->GetStream(got.Put());
  EXPECT_EQ(got.Get(), static_cast<ISeqStream*>(s.Get()));
  // The classroom network and IP have no stream class.
  for (int32_t t : {QW_Gruplex, QW_IP}) {
    // These types are refused too, but the choice takes effect: the handed-over stream no longer
    // serves, and SendKey fails with the same description.
    EXPECT_EQ(link->AdviseStream(t, Bstr("x")), LINK_E_STREAM_TYPE);
    EXPECT_EQ(TakeDescription(), ":The given stream type is not valid.");
    EXPECT_EQ(link->SendKey(Bstr("_clear")), LINK_E_STREAM_TYPE);
    EXPECT_EQ(TakeDescription(), ":The given stream type is not valid.");
  }
}

TEST_F(StreamSelection, NoStreamYetAndANullStream) {
  auto link = NewLink();
  EXPECT_EQ(link->SendKey(Bstr("_clear")), LINK_E_STREAM_TYPE);
  EXPECT_EQ(TakeDescription(), ":The given stream type is not valid.");

  auto s = CountingStream::Create();
  ASSERT_EQ(link->SetStream(s.Get()), S_OK);
  // The call reports failure and yet drops the stream held so far, which the close count and the
  // next SendKey show.
  EXPECT_EQ(link->SetStream(nullptr), E_POINTER);
  EXPECT_EQ(TakeDescription(), ":The parameter provided must not be NULL.");
  EXPECT_EQ(s->closed, 1) << "a dropped stream is closed";
  EXPECT_EQ(link->SendKey(Bstr("_clear")), LINK_E_STREAM_TYPE);
  ComPtr<ISeqStream> got;
  ASSERT_EQ(link->GetStream(got.Put()), S_OK);
  EXPECT_FALSE(got);
}

TEST_F(StreamSelection, ANullStreamValueIsKeptAsEmptyText) {
  ComPtr<FakeCableClass> cls;
  Register(CLSID_USBStream, cls);
  auto link = NewLink();
  ASSERT_EQ(link->AdviseStream(QW_USB, Bstr::Null()), S_OK);
  EXPECT_EQ(link->StreamValue(), "");
  // A null value reaches the port as empty text instead of being refused.
  ASSERT_EQ(link->SendKey(Bstr("_clear")), S_OK);
  EXPECT_EQ(cls->stream->last_port, "");
}

TEST_F(StreamSelection, TheLastReleaseClosesAndReleasesTheStream) {
  auto s = CountingStream::Create();
  {
    auto link = NewLink();
    ASSERT_EQ(link->SetStream(s.Get()), S_OK);
    ASSERT_EQ(link->SendKey(Bstr("_clear")), S_OK);
  }
  EXPECT_EQ(s->closed, 1);
  // AddRef returns the new count: 1 held by s plus this one makes 2. The Release below takes the
  // extra one back.
  EXPECT_EQ(s->AddRef(), 2u) << "only the test's reference is left";
  s->Release();
}

}  // namespace
}  // namespace qwlink::testing
