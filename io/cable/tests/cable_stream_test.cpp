// Every cable stream keeps the ISeqStream contract: the same cases run over
// the gray cable on a pseudo-terminal, the black cable against a calculator
// answering on the link lines, and a USB cable on a fake bus.
#include <gtest/gtest.h>

#include <chrono>

#include "io/cable/open_cable.h"
#include "io/cable/streams/cable_stream.h"
#include "io/cable/testing/fake_two_line_calculator.h"
#include "io/cable/testing/fake_usb.h"
#include "io/cable/testing/pty_pair.h"
#include "io/cable/testing/test_streams.h"
#include "platform/errorinfo.h"
#include "testsupport/fake_seq_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cable::CableKind;
using Clock = std::chrono::steady_clock;

using cable::testing::TestStream;

// The test's side of one cable kind: the stream, the calculator at the far
// end, and the port values.
class Rig {
 public:
  // Rigs are held through `unique_ptr<Rig>`, so the destructor has to be virtual for the derived
  // rig's terminal, calculator or wire to be released.
  virtual ~Rig() = default;
  virtual ComPtr<ISeqStream> Stream() = 0;
  virtual std::string GoodPort() = 0;
  virtual std::string MissingPort() = 0;  // well formed, but nothing to open
  virtual std::string BadPort() = 0;      // not a port of this kind
  virtual void CalcSends(const Bytes& bytes) = 0;
  // `want` is a hint for a far end that needs time: only the gray rig waits for that many bytes,
  // the others return at once what has been recorded since the rig was made.
  virtual Bytes CalcReceived(size_t want) = 0;
  // The calculator takes no more than `bytes` more until Unblock.
  virtual void Block(int32_t bytes) = 0;
  virtual void Unblock() = 0;
  virtual void Break() = 0;  // the device fails
  // A write size that cannot finish while the rig is blocked, so it must exceed what `Block(10)`
  // lets through: 64 bytes where the count is obeyed, far more for the gray rig, which ignores the
  // count.
  virtual int32_t BigWrite() = 0;
  // False for the test double, which has no ports and trusts the count a
  // caller passes back.
  virtual bool IsCable() const { return true; }
};

class GrayRig final : public Rig {
 public:
  // `settings_` is built from `pty_.SlavePath()`, so `pty_` must stay declared before it. serial2
  // names a device that does not exist, which makes "com2:" a valid port value that fails only
  // when it is opened.
  GrayRig() : settings_("serial1 = " + pty_.SlavePath() + "\nserial2 = /nonexistent/tty\n") {}
  ComPtr<ISeqStream> Stream() override { return cable::SerialGrayStream::Create().As<ISeqStream>(); }
  std::string GoodPort() override { return "COM1"; }
  std::string MissingPort() override { return "com2:"; }
  std::string BadPort() override { return "COM5"; }
  void CalcSends(const Bytes& bytes) override { ASSERT_TRUE(pty_.Send(bytes)); }
  // Everything the far end has read so far, waiting for `want` bytes in all.
  Bytes CalcReceived(size_t want) override {
    // `drained_` is cumulative, so only the shortfall is taken from the terminal: with 5 bytes
    // drained by `Pump` and 12 wanted, 7 more are asked for.
    if (want > drained_.size()) {
      Bytes more = pty_.Take(want - drained_.size(), 1000);
      drained_.insert(drained_.end(), more.begin(), more.end());
    }
    return drained_;
  }
  void Block(int32_t) override { blocked_ = true; }  // the far end stops reading; the terminal fills
  void Unblock() override { blocked_ = false; }
  // Plays the calculator that keeps reading. The tests run on one thread, so unless this is called
  // between writes nothing empties the terminal and a large write never completes.
  void Pump() {
    if (!blocked_) {
      Bytes more = pty_.TakeNow();
      drained_.insert(drained_.end(), more.begin(), more.end());
    }
  }
  void Break() override {
    pty_.DropSlaveKeep();
    // Closing the master hangs up the terminal, which is what makes the stream's later reads and
    // writes on the slave side fail.
    pty_.CloseMaster();
  }
  // 262144 bytes. It has to be more than the terminal can buffer, or the first blocked write would
  // finish and never return E_PENDING.
  int32_t BigWrite() override { return 256 * 1024; }

 private:
  cable::testing::PtyPair pty_;
  cable::testing::ScopedCableSettings settings_;
  Bytes drained_;
  bool blocked_ = false;
};

class BlackRig final : public Rig {
 public:
  struct Source final : cable::CableSource {
    // Not owned: it points at the rig's `calc_`, so the rig must outlive every cable opened
    // through this source.
    cable::testing::FakeTwoLineCalculator* calc;
    std::unique_ptr<cable::Cable> Open(CableKind, int32_t place, std::string* why) override {
      // Only place 1 has a calculator. "COM3" is therefore a valid value that fails at opening,
      // and the text left in `*why` gives the stream a reason to report.
      if (place != 1) {
        *why = "Error opening COM port";
        return nullptr;
      }
      // Each open makes a new cable on the same calculator, so the bytes it has received survive a
      // Close followed by another AdvisePort.
      return std::make_unique<cable::TwoLineCable>(*calc);
    }
  };
  BlackRig() { source_->calc = &calc_; }
  ComPtr<ISeqStream> Stream() override { return TestStream::Create(CableKind::kBlack, source_).As<ISeqStream>(); }
  std::string GoodPort() override { return "1"; }
  std::string MissingPort() override { return "COM3"; }
  std::string BadPort() override { return "USB"; }
  void CalcSends(const Bytes& bytes) override { calc_.outgoing.insert(calc_.outgoing.end(), bytes.begin(), bytes.end()); }
  Bytes CalcReceived(size_t) override { return calc_.received; }
  // The calculator's budget is counted in bits: `Block(10)` gives 80, enough for 10 of the 64
  // bytes. A budget of -1 lifts the limit.
  void Block(int32_t bytes) override { calc_.bitBudget = bytes * 8; }
  void Unblock() override { calc_.bitBudget = -1; }
  void Break() override { calc_.failDevice = true; }
  int32_t BigWrite() override { return 64; }

 private:
  cable::testing::FakeTwoLineCalculator calc_;
  std::shared_ptr<Source> source_ = std::make_shared<Source>();
};

class UsbRig final : public Rig {
 public:
  using Source = cable::testing::FakeUsbSource;
  UsbRig() { wire_ = source_->bus.Add({0x1234, 0x5678}); }
  ComPtr<ISeqStream> Stream() override { return TestStream::Create(CableKind::kUsb, source_).As<ISeqStream>(); }
  std::string GoodPort() override { return ""; }
  // "USB2" means the second cable. The bus holds one device, so the value parses but there is
  // nothing to open.
  std::string MissingPort() override { return "USB2"; }
  std::string BadPort() override { return "COM1"; }
  void CalcSends(const Bytes& bytes) override {
    std::lock_guard lock(wire_->m);
    wire_->toComputer.insert(wire_->toComputer.end(), bytes.begin(), bytes.end());
  }
  Bytes CalcReceived(size_t) override {
    std::lock_guard lock(wire_->m);
    return wire_->fromComputer;
  }
  void Block(int32_t bytes) override { wire_->room = bytes; }
  void Unblock() override { wire_->room = -1; }
  void Break() override { wire_->failed = true; }
  int32_t BigWrite() override { return 64; }

 private:
  std::shared_ptr<Source> source_ = std::make_shared<Source>();
  std::shared_ptr<cable::testing::FakeWire> wire_;
};

// The shared in-memory test double, held to the same contract.
class DoubleRig final : public Rig {
 public:
  using Fake = testsupport::FakeSeqStream;
  ComPtr<ISeqStream> Stream() override { return fake_.As<ISeqStream>(); }
  std::string GoodPort() override { return "any"; }
  std::string MissingPort() override { return ""; }
  std::string BadPort() override { return ""; }
  void CalcSends(const Bytes& bytes) override { fake_->QueueRead(bytes); }
  Bytes CalcReceived(size_t) override { return fake_->WrittenBytes(); }
  // The double is held back by a script instead of a lasting state: one answer for each of the two
  // blocked writes the test makes. Nothing is left to lift afterwards, which is why `Unblock` is
  // empty.
  void Block(int32_t bytes) override {
    fake_->ScriptWrite(Fake::Limit(bytes));
    fake_->ScriptWrite(Fake::Pending(1));
  }
  void Unblock() override {}
  // Reads and writes fail through separate settings, so both are needed. The write failure is one
  // scripted answer, enough for the single write made after a break.
  void Break() override {
    fake_->SetReadStarvedResult(E_FAIL);
    fake_->ScriptWrite(Fake::Fail(E_FAIL));
  }
  int32_t BigWrite() override { return 64; }
  bool IsCable() const override { return false; }

 private:
  ComPtr<Fake> fake_ = Fake::Create();
};

enum class Kind { kGray, kBlack, kUsb, kDouble };

// Runs every case once per `Kind`. The cases see only `Rig` and `ISeqStream`; what a kind does
// differently belongs in its rig, apart from `Pump` and the `IsCable` checks.
class StreamContract : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    switch (GetParam()) {
      case Kind::kGray:
        rig_ = std::make_unique<GrayRig>();
        break;
      case Kind::kBlack:
        rig_ = std::make_unique<BlackRig>();
        break;
      case Kind::kUsb:
        rig_ = std::make_unique<UsbRig>();
        break;
      case Kind::kDouble:
        rig_ = std::make_unique<DoubleRig>();
        break;
    }
    stream_ = rig_->Stream();
    ASSERT_TRUE(stream_);
  }
  // Only the gray rig needs a reader between calls, because a terminal buffers a limited amount;
  // the other rigs record bytes as they are written.
  void Pump() {
    if (auto* gray = dynamic_cast<GrayRig*>(rig_.get())) gray->Pump();
  }
  // Calls like a link module: again while E_PENDING, passing the count back.
  HRESULT Transfer(bool write, uint8_t* buf, int32_t cb, int32_t* n, int maxCalls = 200) {
    *n = 0;
    HRESULT hr = E_PENDING;
    // The bound turns a stuck stream into a failed assertion: after `maxCalls` the result is still
    // E_PENDING, which callers compare with S_OK. `*n` goes back untouched between calls because
    // it carries the progress of the transfer.
    for (int i = 0; i < maxCalls && hr == E_PENDING; ++i) {
      hr = write ? stream_->Write(buf, cb, n) : stream_->Read(buf, cb, n);
      Pump();
    }
    return hr;
  }

  // Members are destroyed in reverse order, so `stream_` lets go of its cable while the calculator
  // or wire inside `rig_` still exists. Keep the rig declared first.
  std::unique_ptr<Rig> rig_;
  ComPtr<ISeqStream> stream_;
};

TEST_P(StreamContract, AWriteArrivesWholeAndInOrder) {
  ASSERT_EQ(stream_->AdvisePort(rig_->GoodPort()), S_OK);
  // The zeros would cut the packet short if it were handled as a C string, and 0x0A and 0x0D would
  // be altered by a terminal that is not in raw mode.
  Bytes packet = {0x23, 0xC9, 0x0D, 0x00, 0x09, 0x00, 0x00, 0x41, 0x00, 0x0A, 0x0D, 0xFF};
  int32_t n = 0;
  ASSERT_EQ(Transfer(true, packet.data(), static_cast<int32_t>(packet.size()), &n), S_OK);
  EXPECT_EQ(n, static_cast<int32_t>(packet.size()));
  EXPECT_EQ(rig_->CalcReceived(packet.size()), packet);
}

TEST_P(StreamContract, AReadWithNothingThereIsPendingAndComesBackSoon) {
  ASSERT_EQ(stream_->AdvisePort(rig_->GoodPort()), S_OK);
  uint8_t buf[4];
  int32_t n = 0;
  const auto start = Clock::now();
  // Pending with a count of 0 is the normal answer to silence, not an error. The call must return
  // quickly because the caller's retry loop, not the stream, decides when to give up.
  EXPECT_EQ(stream_->Read(buf, 4, &n), E_PENDING);
  EXPECT_EQ(n, 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << "the caller's own limit must get its turn";
}

TEST_P(StreamContract, AShortReadPendsWithItsCountAndFinishesWhenTheRestComes) {
  ASSERT_EQ(stream_->AdvisePort(rig_->GoodPort()), S_OK);
  rig_->CalcSends({0x73, 0x56});
  Bytes buf(5, 0xEE);
  int32_t n = 0;
  HRESULT hr = E_PENDING;
  // The two bytes may come in separate calls, so this loops until the count reaches 2. The request
  // stays at 5 throughout, as a repeated call continues the same transfer.
  for (int i = 0; i < 50 && n < 2; ++i) hr = stream_->Read(buf.data(), 5, &n);
  EXPECT_EQ(hr, E_PENDING);
  ASSERT_EQ(n, 2);
  rig_->CalcSends({0x00, 0x00, 0x99});
  // The same buffer start and size are passed again with `n` at 2; the stream places the remaining
  // three bytes at offsets 2 to 4 and brings the count to 5.
  for (int i = 0; i < 50 && hr == E_PENDING; ++i) hr = stream_->Read(buf.data(), 5, &n);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(buf, (Bytes{0x73, 0x56, 0x00, 0x00, 0x99}));

  // A count passed back higher than what came never skips a byte.
  if (!rig_->IsCable()) return;
  rig_->CalcSends({7});
  n = 0;
  hr = E_PENDING;
  for (int i = 0; i < 50 && n < 1; ++i) hr = stream_->Read(buf.data(), 3, &n);
  ASSERT_EQ(n, 1);
  // One byte has come, but the caller now claims 2. A stream that believed this would store 8 at
  // index 2 and leave index 1 stale; getting {7, 8, 9} shows that it keeps its own count.
  n = 3 - 1;  // claims one byte more than came
  rig_->CalcSends({8, 9});
  for (int i = 0; i < 50 && hr == E_PENDING; ++i) hr = stream_->Read(buf.data(), 3, &n);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 3), (Bytes{7, 8, 9}));

  // A new transfer starts from 0 whatever the caller left in the count.
  rig_->CalcSends({1, 2, 3});
  // The previous read ended with S_OK, so this call opens a new transfer. The leftover 1234, far
  // beyond the 3 bytes asked for, must not be taken as progress.
  n = 1234;
  hr = E_PENDING;
  for (int i = 0; i < 50 && hr == E_PENDING; ++i) hr = stream_->Read(buf.data(), 3, &n);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 3), (Bytes{1, 2, 3}));
}

TEST_P(StreamContract, AWriteTheCalculatorDoesNotTakePendsAndFinishesLater) {
  ASSERT_EQ(stream_->AdvisePort(rig_->GoodPort()), S_OK);
  const int32_t size = rig_->BigWrite();
  Bytes data(static_cast<size_t>(size));
  // Since 7 is odd, the values repeat only after 256 bytes and neighbours always differ, so a byte
  // lost, doubled or swapped shows up in the final comparison.
  for (int32_t i = 0; i < size; ++i) data[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
  rig_->Block(10);
  int32_t n = 0;
  HRESULT hr = stream_->Write(data.data(), size, &n);
  EXPECT_EQ(hr, E_PENDING);
  EXPECT_LT(n, size);
  const int32_t first = n;
  // Still blocked, so this retry must pend again. It may move a little more, but it must not
  // restart the transfer and report a smaller count.
  hr = stream_->Write(data.data(), size, &n);
  EXPECT_EQ(hr, E_PENDING);
  EXPECT_GE(n, first) << "the count never goes back";
  rig_->Unblock();
  for (int i = 0; i < 2000 && hr == E_PENDING; ++i) {
    // Room is made before each retry, because the gray terminal is still full from the blocked
    // writes when the loop begins.
    Pump();
    hr = stream_->Write(data.data(), size, &n);
  }
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(n, size);
  EXPECT_EQ(rig_->CalcReceived(data.size()), data) << "every byte once, in order";
}

TEST_P(StreamContract, ArgumentsAreChecked) {
  // With a port open, E_ACCESSDENIED cannot hide the argument errors checked below.
  ASSERT_EQ(stream_->AdvisePort(rig_->GoodPort()), S_OK);
  uint8_t b = 0;
  int32_t n = 77;
  // An empty transfer succeeds without touching the count, so 77 survives.
  EXPECT_EQ(stream_->Write(&b, 0, &n), S_OK);
  EXPECT_EQ(n, 77);
  EXPECT_EQ(stream_->Read(nullptr, 1, &n), E_POINTER);
  EXPECT_EQ(stream_->Write(&b, 1, nullptr), E_POINTER);
  EXPECT_EQ(stream_->Read(&b, -1, &n), E_INVALIDARG);
}

TEST_P(StreamContract, PortsAreAdvisedClosedAndAdvisedAgain) {
  if (!rig_->IsCable()) GTEST_SKIP() << "port values belong to each stream module";
  uint8_t b = 0x42;
  int32_t n = 0;
  EXPECT_EQ(stream_->Write(&b, 1, &n), E_ACCESSDENIED) << "no port yet";
  // Two kinds of refusal are kept apart: a value that is not a port of this kind gives
  // E_INVALIDARG, while a proper value whose device cannot be opened gives E_ACCESSDENIED.
  EXPECT_EQ(stream_->AdvisePort(rig_->BadPort()), E_INVALIDARG);
  EXPECT_EQ(stream_->AdvisePort("garbage"), E_INVALIDARG);
  // Takes away whatever error the calls above left, so the info fetched below can only come from
  // the missing port.
  platform::GetErrorInfo();
  EXPECT_EQ(stream_->AdvisePort(rig_->MissingPort()), E_ACCESSDENIED);
  const auto info = platform::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->description.empty());

  ASSERT_EQ(stream_->AdvisePort(rig_->GoodPort()), S_OK);
  // A serial port refuses a second open while it is held, so the stream has to let go of its old
  // cable before it opens the new one.
  ASSERT_EQ(stream_->AdvisePort(rig_->GoodPort()), S_OK) << "advising again reopens the same port";
  EXPECT_EQ(stream_->Close(), S_OK);
  EXPECT_EQ(stream_->Write(&b, 1, &n), E_ACCESSDENIED) << "closed";
  // Closing a stream that is already closed succeeds, so callers need not track its state.
  EXPECT_EQ(stream_->Close(), S_OK);
  ASSERT_EQ(stream_->AdvisePort(rig_->GoodPort()), S_OK);
  ASSERT_EQ(Transfer(true, &b, 1, &n), S_OK);
  EXPECT_EQ(rig_->CalcReceived(1), Bytes{0x42});
}

TEST_P(StreamContract, AFailedDeviceEndsTheTransferWithAnError) {
  ASSERT_EQ(stream_->AdvisePort(rig_->GoodPort()), S_OK);
  rig_->Break();
  uint8_t buf[2] = {1, 2};
  int32_t n = 0;
  const HRESULT w = stream_->Write(buf, 2, &n);
  // E_PENDING is itself a failure code, so `FAILED` alone would accept it. A retrying caller would
  // then loop on a dead device, hence the second condition.
  EXPECT_TRUE(FAILED(w) && w != E_PENDING) << std::hex << w;
  const HRESULT r = stream_->Read(buf, 2, &n);
  EXPECT_TRUE(FAILED(r) && r != E_PENDING) << std::hex << r;
}

INSTANTIATE_TEST_SUITE_P(Cables, StreamContract, ::testing::Values(Kind::kGray, Kind::kBlack, Kind::kUsb, Kind::kDouble),
                         [](const auto& info) {
                           // These become part of the test names, which googletest requires to be
                           // unique and made of letters, digits and underscores.
                           switch (info.param) {
                             case Kind::kGray:
                               return std::string("Gray");
                             case Kind::kBlack:
                               return std::string("Black");
                             case Kind::kUsb:
                               return std::string("Usb");
                             default:
                               return std::string("TestDouble");
                           }
                         });

TEST(PortValues, EachKindTakesItsOwnForms) {
  const struct {
    CableKind kind;
    const char* value;
    // The expected result, with -1 for a refused value. Serial places keep the number in the name,
    // 1 to 4, but USB places count from 0: "USB2" and "2" give 1, and an empty value means the
    // first cable. "COM12" is refused, not read as COM1.
    int32_t place;
  } cases[] = {
      {CableKind::kGray, "COM1", 1},   {CableKind::kGray, "com4:", 4}, {CableKind::kBlack, "3", 3},
      {CableKind::kGray, "COM0", -1},  {CableKind::kGray, "COM5", -1}, {CableKind::kGray, "", -1},
      {CableKind::kGray, "/dev/tty", -1}, {CableKind::kBlack, "COM12", -1},
      {CableKind::kUsb, "", 0},        {CableKind::kUsb, "usb", 0},    {CableKind::kUsb, "USB1", 0},
      {CableKind::kUsb, "USB2", 1},    {CableKind::kUsb, "2", 1},      {CableKind::kUsb, "USB3", -1},
      {CableKind::kUsb, "COM1", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(cable::ParsePortValue(c.kind, c.value), c.place) << c.value;
}

}  // namespace

namespace {

// Records the percentages in the order they are reported, so a test can check both their values
// and that none is repeated.
class ProgressSink final : public platform::ComObject<ProgressSink, _ISeqStreamEvents> {
 public:
  HRESULT PercentChanged(int32_t percent) override {
    seen.push_back(percent);
    return S_OK;
  }
  std::vector<int32_t> seen;
};

TEST(CableStreamProgress, TransfersAbove500BytesReportEachNewPercentage) {
  auto source = std::make_shared<cable::testing::FakeUsbSource>();
  auto wire = source->bus.Add(cable::testing::FakeUsbSource::kId);
  auto stream = TestStream::Create(CableKind::kUsb, source);
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(stream->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(_ISeqStreamEvents::iid, point.Put()), S_OK);
  ComPtr<IConnectionPoint> none;
  // The container offers a connection point for the event interface; asking for the stream's own
  // interface is refused.
  EXPECT_EQ(container->FindConnectionPoint(ISeqStream::iid, none.Put()), CONNECT_E_NOCONNECTION);
  auto sink = ProgressSink::Create();
  uint32_t cookie = 0;
  ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
  ASSERT_EQ(stream->AdvisePort("USB1"), S_OK);

  Bytes data(600, 0x11);
  int32_t n = 0;
  // Room for 300 of 600 bytes gives 50 percent. The next write moves nothing and stays silent, and
  // lifting the limit finishes the transfer with a single report of 100.
  wire->room = 300;
  EXPECT_EQ(stream->Write(data.data(), 600, &n), E_PENDING);
  EXPECT_EQ(stream->Write(data.data(), 600, &n), E_PENDING);  // nothing more moved: nothing new to say
  wire->room = -1;
  EXPECT_EQ(stream->Write(data.data(), 600, &n), S_OK);
  EXPECT_EQ(sink->seen, (std::vector<int32_t>{50, 100}));

  sink->seen.clear();
  // 500 is the last size that stays silent: progress starts above it, not at it.
  EXPECT_EQ(stream->Write(data.data(), 500, &n), S_OK);
  EXPECT_TRUE(sink->seen.empty()) << "500 bytes and fewer report nothing";

  // 150 of 600 bytes is 25 percent. The 450 that follow complete the read, so the next report
  // jumps to 100 with no steps between.
  wire->toComputer.assign(150, 0x22);
  Bytes in(600);
  EXPECT_EQ(stream->Read(in.data(), 600, &n), E_PENDING);
  wire->toComputer.assign(450, 0x33);
  EXPECT_EQ(stream->Read(in.data(), 600, &n), S_OK);
  EXPECT_EQ(sink->seen, (std::vector<int32_t>{25, 100}));

  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  sink->seen.clear();
  EXPECT_EQ(stream->Write(data.data(), 600, &n), S_OK);
  EXPECT_TRUE(sink->seen.empty());
}

}  // namespace
