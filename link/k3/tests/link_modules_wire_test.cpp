// Both link modules against a scripted calculator, byte for byte on the wire:
// an application asked for by name comes back as an application file, and
// device information reaches a late-bound caller exactly as a direct caller
// gets it (the modules created by ProgID from their server libraries).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "idl/link.h"
#include "link/common/link_errors.h"
#include "link/files/intel_hex.h"
#include "link/hostvar/link_var.h"
#include "link/k3/k3_link_model.h"
#include "link/object/link_object.h"
#include "link/common/byte_sum.h"
#include "link/protocol/tests/fake_calculator.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/protocol/tests/wire.h"
#include "link/vars/flash_vars.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"
#include "testsupport/fake_clock.h"
#include "testsupport/temp_class_store.h"

namespace qwlink::testing {
namespace {

using platform::Bstr;
using platform::Variant;
namespace fs = std::filesystem;

// One model as the wire shows it.
struct Wire {
  const char* key;
  const LinkModel& (*model)();
  const char* progId;
  uint8_t host;  // what the computer sends as
  uint8_t calc;  // what the calculator answers as
};

const Wire kMain{"QWK5Plus", &K5LinkModel, kK5XferProgId, 0x23, 0x73};
const Wire kSecond{"QWK3", &K3LinkModel, kK3XferProgId, 0x07, 0x74};

std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path TempDir(const char* what) {
  const fs::path dir = fs::temp_directory_path() / (std::string("qw-") + what + "-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

class ApplicationGetBack : public ::testing::TestWithParam<const Wire*> {
 protected:
  // The calculator's answer for one 128-byte block: VAR with the block's
  // 10-byte header (its address at bytes 6-9), then the data.
  void Block(uint8_t page, uint16_t address, uint8_t fill) {
    const Wire& w = *GetParam();
    const std::vector<uint8_t> var = {128, 0, 0x24, 0, 0, 0, uint8_t(address), uint8_t(address >> 8), page, 0};
    peer_->Reply(Pkt(w.calc, CMD_VAR, var)).Expect(Head(w.host, CMD_ACK)).Expect(Head(w.host, CMD_CTS));
    peer_->Reply(Head(w.calc, CMD_ACK)).Reply(Pkt(w.calc, CMD_DATA, std::vector<uint8_t>(128, fill)));
    peer_->Expect(Head(w.host, CMD_ACK));
  }

  FakeClockScope clock_;
  ComPtr<ScriptedPeer> peer_ = ScriptedPeer::Create();
};

// The request names the application by the entry header's name field (the
// header from its data-size field on, data size sent as 0); the blocks of two
// pages come back and the file holds them as the model's application file.
TEST_P(ApplicationGetBack, TheRequestNamesTheApplicationAndTheBlocksBecomeItsFile) {
  const Wire& w = *GetParam();
  peer_->Expect(Pkt(w.host, CMD_REQ, {0, 0, 0x24, 'M', 'Y', 'A', 'P', 'P', 0, 0, 0}));
  peer_->Reply(Head(w.calc, CMD_ACK));
  Block(5, 0x4000, 0x11);
  Block(5, 0x4080, 0x22);
  Block(6, 0x4000, 0x33);
  peer_->Reply(Head(w.calc, CMD_EOT));

  const fs::path dir = TempDir("appget");
  const fs::path file = dir / "MYAPP.app";
  auto link = CLinkObject::Create(w.model());
  ASSERT_EQ(link->SetStream(peer_.Get()), S_OK);
  ComPtr<IVar> request = LinkVar::New();
  request->SetType(QW_FlashApp);
  request->SetName(Bstr("MYAPP"));
  request->SetFile(Bstr(file.string()));
  ASSERT_EQ(link->GetVariable(request.Get()), S_OK) << peer_->Report();
  EXPECT_TRUE(peer_->Finished()) << peer_->Report();

  // The application file image and the 2-byte sum of it.
  const std::vector<uint8_t> bytes = ReadFile(file);
  ASSERT_GT(bytes.size(), kFlashHeaderSize + 2);
  const std::span<const uint8_t> image(bytes.data(), bytes.size() - 2);
  const uint16_t sum = ByteSum(image);
  EXPECT_EQ(bytes[bytes.size() - 2], uint8_t(sum));
  EXPECT_EQ(bytes[bytes.size() - 1], uint8_t(sum >> 8));
  FlashHeaderInfo info;
  ASSERT_EQ(ParseFlashHeader(image, info), S_OK);
  EXPECT_EQ(info.name, "MYAPP");
  ASSERT_FALSE(info.devices.empty());
  EXPECT_EQ(info.devices[0][0], w.calc);
  EXPECT_EQ(info.devices[0][1], 0x24);
  EXPECT_EQ(kFlashHeaderSize + info.text_length, image.size());
  const std::string text(image.begin() + kFlashHeaderSize, image.end());
  EXPECT_EQ(text.rfind(":020000020005F7\r\n", 0), 0u);
  EXPECT_NE(text.find(":020000020006F6\r\n"), std::string::npos);
  EXPECT_NE(text.find(":20408000" + std::string(64, '2')), std::string::npos);

  // The module tells what the file holds.
  Bstr name;
  int32_t type = 0;
  ASSERT_EQ(link->GetInfoInsideFile(Bstr(file.string()), &name, &type), S_OK);
  EXPECT_EQ(type, QW_FlashApp);
  EXPECT_EQ(name.View(), std::string_view("MYAPP\0\0\0", 8));  // the header's 8 name characters
  fs::remove_all(dir);
}

// Without a file the host variable gets the application's file image.
TEST_P(ApplicationGetBack, WithoutAFileTheHostGetsTheFileImage) {
  const Wire& w = *GetParam();
  peer_->Expect(Pkt(w.host, CMD_REQ, {0, 0, 0x24, 'M', 'Y', 'A', 'P', 'P', 0, 0, 0}));
  peer_->Reply(Head(w.calc, CMD_ACK));
  Block(5, 0x4000, 0x11);
  peer_->Reply(Head(w.calc, CMD_EOT));
  auto link = CLinkObject::Create(w.model());
  ASSERT_EQ(link->SetStream(peer_.Get()), S_OK);
  ComPtr<IVar> request = LinkVar::New();
  request->SetType(QW_FlashApp);
  request->SetName(Bstr("MYAPP"));
  ASSERT_EQ(link->GetVariable(request.Get()), S_OK) << peer_->Report();
  int32_t type = 0;
  request->GetType(&type);
  EXPECT_EQ(type, QW_FlashApp);
  uint8_t memory = 0;
  request->GetMemoryType(&memory);
  EXPECT_EQ(memory, 0x80);
  Variant value;
  ASSERT_EQ(request->GetValue(&value), S_OK);
  ASSERT_NE(value.AsArray(), nullptr);
  const std::span<const uint8_t> bytes = std::as_const(*value.AsArray()).Bytes();
  const std::vector<uint8_t> image(bytes.begin(), bytes.end());
  FlashHeaderInfo info;
  ASSERT_EQ(ParseFlashHeader(image, info), S_OK);
  EXPECT_EQ(info.name, "MYAPP");
  EXPECT_EQ(kFlashHeaderSize + info.text_length, image.size());
}

INSTANTIATE_TEST_SUITE_P(BothModels, ApplicationGetBack, ::testing::Values(&kMain, &kSecond),
                         [](const auto& info) { return std::string(info.param->key); });

// --- Device information through late binding ----------------------------------

// The seventeen places of GetDeviceInfo, as a direct caller passes them
// (each set to a mark first, so an unwritten one shows).
struct DirectPlaces {
  double os = -7, bios = -7, hw = -7;
  int32_t battery = -7, lang = -7, sub = -7, busy = -7, present = -7, rdi = -7, apps = -7, low = -7, home = -7;
  Bstr product{"unset"}, memory{"unset"}, code{"unset"}, ram{"unset"};

  HRESULT Call(ILink2& link) {
    return link.GetDeviceInfo(&os, &bios, &battery, &hw, &lang, &sub, &product, &memory, &code, &busy, &present,
                              &rdi, &apps, &low, &home, &ram, nullptr);
  }
  // What a late-bound caller must find in its arguments, slot by slot:
  // the direct call's value, or nothing where the direct call wrote nothing.
  std::vector<Variant> Expected() const {
    const auto real = [](double v) { return v == -7 ? Variant() : Variant(v); };
    const auto whole = [](int32_t v) { return v == -7 ? Variant() : Variant(v); };
    const auto text = [](const Bstr& v) { return v.View() == "unset" ? Variant() : Variant(v); };
    return {real(os),     real(bios),    whole(battery), real(hw),   whole(lang),  whole(sub),
            text(product), text(memory), text(code),     whole(busy), whole(present), whole(rdi),
            whole(apps),  whole(low),    whole(home),    text(ram)};
  }
};

std::string Show(const Variant& v) {
  if (v.IsEmpty()) return "(unwritten)";
  if (const double* d = v.AsR8()) return "R8 " + std::to_string(*d);
  if (const int32_t* i = v.AsI4()) return "I4 " + std::to_string(*i);
  if (const Bstr* b = v.AsBstr()) return "BSTR " + b->Str();
  return "type " + std::to_string(v.Type());
}

class DeviceInfoByDispatch : public ::testing::TestWithParam<const Wire*> {
 protected:
  static void SetUpTestSuite() {
    store_ = new testsupport::TempClassStore("devinfo");
    ASSERT_EQ(store_->Register(QW_K5XFER_SERVER), S_OK);
    ASSERT_EQ(store_->Register(QW_K3XFER_SERVER), S_OK);
  }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }
  void TearDown() override { platform::ClearErrorInfo(); }

  // A calculator that answers one device-information exchange: the
  // behavioural one for the main model; for the QW-K3 its directory (no
  // variables, 10000 bytes free) and its version, scripted.
  ComPtr<ISeqStream> Calculator() {
    const Wire& w = *GetParam();
    if (&w == &kMain) {
      auto calc = FakeCalculator::Create();
      calc->version = {1, 14, 2, 22, 1, 3, 9, 4};
      return ComPtr<ISeqStream>(calc.Get());
    }
    auto peer = ScriptedPeer::Create();
    peer->Expect(Pkt(w.host, CMD_REQ, {0, 0, 0x19, 0, 0, 0, 0, 0, 0, 0, 0})).Reply(Head(w.calc, CMD_ACK));
    peer->Reply(Pkt(w.calc, CMD_DATA, {0x10, 0x27})).Expect(Head(w.host, CMD_ACK));
    peer->Reply(Head(w.calc, CMD_EOT)).Expect(Head(w.host, CMD_ACK));
    peer->Expect(Head(w.host, CMD_VER)).Reply(Head(w.calc, CMD_ACK));
    peer->Expect(Head(w.host, CMD_CTS)).Reply(Head(w.calc, CMD_ACK));
    peer->Reply(Pkt(w.calc, CMD_DATA, {1, 50, 2, 22, 0x01, 3, 9, 4})).Expect(Head(w.host, CMD_ACK));
    return ComPtr<ISeqStream>(peer.Get());
  }

  ComPtr<ILink> Module() {
    ComPtr<ILink> link;
    EXPECT_EQ(platform::CreateInstance(GetParam()->progId, &link), S_OK);
    return link;
  }

  FakeClockScope clock_;  // the main model waits 1 s after the call
  static inline testsupport::TempClassStore* store_ = nullptr;
};

TEST_P(DeviceInfoByDispatch, EveryResultOfTheDirectCallReachesTheArguments) {
  DirectPlaces direct;
  {
    ComPtr<ILink> link = Module();
    ASSERT_TRUE(link);
    ASSERT_EQ(link->SetStream(Calculator().Get()), S_OK);
    ASSERT_EQ(direct.Call(*link.As<ILink2>()), S_OK);
  }
  ComPtr<ILink> link = Module();
  ASSERT_TRUE(link);
  ASSERT_EQ(link->SetStream(Calculator().Get()), S_OK);
  // Late binding through the interface the method belongs to.
  ComPtr<ILink2> late = link.As<ILink2>();
  ASSERT_TRUE(late);
  Variant args[16];  // all places but productXML, as a script passes them
  Variant result;
  ASSERT_EQ(late->Invoke(2, args, 16, &result), S_OK);
  const std::vector<Variant> expected = direct.Expected();
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Show(args[i]), Show(expected[i])) << "argument " << i;
  ASSERT_NE(result.AsR8(), nullptr);
  EXPECT_EQ(*result.AsR8(), direct.os);
}

// What each model writes: the QW-K3 tells whether a system is present and
// answers none (0) for what it cannot know, but never productID or
// ramPresent; the main model leaves all eight of those unwritten.
TEST_P(DeviceInfoByDispatch, EachModelWritesWhatItKnows) {
  const Wire& w = *GetParam();
  ComPtr<ILink> link = Module();
  ASSERT_TRUE(link);
  ASSERT_EQ(link->SetStream(Calculator().Get()), S_OK);
  DirectPlaces direct;
  ASSERT_EQ(direct.Call(*link.As<ILink2>()), S_OK);
  EXPECT_EQ(direct.product.View(), "unset");
  EXPECT_EQ(direct.ram.View(), "unset");
  if (&w == &kSecond) {
    EXPECT_DOUBLE_EQ(direct.os, 1.5);
    EXPECT_EQ(direct.present, 1);
    EXPECT_EQ(direct.bios, 0.0);
    for (int32_t v : {direct.lang, direct.sub, direct.busy, direct.rdi, direct.apps, direct.low, direct.home})
      EXPECT_EQ(v, 0);
    EXPECT_EQ(direct.memory.View(), "10000");
    EXPECT_EQ(direct.code.View(), "QW-K3");
  } else {
    EXPECT_DOUBLE_EQ(direct.os, 1.14);
    EXPECT_DOUBLE_EQ(direct.bios, 2.22);
    EXPECT_EQ(direct.lang, 9);
    for (int32_t v : {direct.busy, direct.present, direct.rdi, direct.apps, direct.low, direct.home}) EXPECT_EQ(v, -7);
    EXPECT_EQ(direct.code.View(), "QW-K5 Plus");
  }
}

INSTANTIATE_TEST_SUITE_P(BothModules, DeviceInfoByDispatch, ::testing::Values(&kMain, &kSecond),
                         [](const auto& info) { return std::string(info.param->key); });

}  // namespace
}  // namespace qwlink::testing
