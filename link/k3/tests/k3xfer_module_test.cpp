// K3Xfer as a host meets it: created by ProgID from its own server library,
// beside K5Xfer in the same process, and driven against a scripted QW-K3.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "idl/link.h"
#include "link/common/key_names.h"
#include "link/common/link_errors.h"
#include "link/hostvar/link_var.h"
#include "testsupport/temp_class_store.h"
#include "link/k3/k3_connection.h"
#include "link/k3/k3_link_model.h"
#include "link/object/link_object.h"
#include "link/protocol/packet.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/protocol/tests/wire.h"
#include "link/vars/var_factory.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"
#include "testsupport/fake_clock.h"

namespace qwlink::testing {
namespace {

using platform::Bstr;
using platform::Variant;
namespace fs = std::filesystem;

// Checks the module's traffic against scripted peers, which hold the packets expected from the
// link and the replies to give, so a test fixes both the bytes and their order. The fixture
// registers the server libraries once and creates a new link by ProgID for each test, while the
// helpers build scripts from key presses and directory listings. A script is filled before
// SetStream, and Finished then tells whether it was played to the end. The K3LinkObject tests
// build the link object straight from a model instead, for status, device information and files.
constexpr uint8_t kToK3 = 0x07;
constexpr uint8_t kFromK3 = 0x74;

// Every key of `keys` as the QW-K3 takes it: KEY with the code, then ACK.
void ExpectKeys(ScriptedPeer& peer, std::string_view keys) {
  // One string can hold several keys; each code becomes its own exchange, so a key is expected
  // only after the one before it was acknowledged.
  for (uint16_t code : KeyStringToCodes(keys)) peer.Expect(Head(kToK3, CMD_KEY, code)).Reply(Head(kFromK3, CMD_ACK));
}

// A variable with no value: type and name are all that a delete request needs.
ComPtr<IVar> Named(int32_t type, const char* name) {
  ComPtr<IVar> v = LinkVar::New();
  v->SetType(type);
  v->SetName(Bstr(name));
  return v;
}

// The class store is shared by the whole suite, while the link, its stream and the clock are new
// for each test. link_ and link2_ are two interfaces of one object.
class K3XferModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    store_ = new testsupport::TempClassStore("k3xfer");
    ASSERT_EQ(store_->Register(QW_K3XFER_SERVER), S_OK);
    // The second library is needed by the test that runs both modules side by side.
    ASSERT_EQ(store_->Register(QW_K5XFER_SERVER), S_OK);
  }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(platform::CreateInstance(kK3XferProgId, &link_), S_OK);
    ASSERT_TRUE(link_);
    link2_ = link_.As<ILink2>();
    ASSERT_TRUE(link2_);
  }
  // Error information is kept outside the link object, so a failing call's text would otherwise
  // reach the next test.
  void TearDown() override { platform::ClearErrorInfo(); }

  static inline testsupport::TempClassStore* store_ = nullptr;
  // Declared before the link pointers and so destroyed after them: the link is released while the
  // fake clock still stands.
  FakeClockScope clock_;
  ComPtr<ILink> link_;
  ComPtr<ILink2> link2_;
};

TEST_F(K3XferModule, ServesItsInterfacesUnderBothProgIds) {
  ComPtr<ILink> versioned;
  ASSERT_EQ(platform::CreateInstance(kK3XferProgIdVersion, &versioned), S_OK);
  CLSID clsid{};
  ASSERT_EQ(platform::ClsidFromProgId(kK3XferProgId, &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_K3Xfer);
  EXPECT_TRUE(link_.As<IVarkelLink>());
  EXPECT_TRUE(link_.As<IAdviseLog>());
  Bstr name;
  // No stream has been set, so the model's name must be answered without a calculator; the null
  // arguments are results the caller doesn't want.
  ASSERT_EQ(link_->GetStatus(&name, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.View(), "QWK3");
}

// Both link modules in one process: each library keeps its own link core,
// so each object speaks its own model's packets.
TEST_F(K3XferModule, BesideK5XferEachRunsItsOwnModel) {
  ComPtr<ILink> k5;
  ASSERT_EQ(platform::CreateInstance(kK5XferProgId, &k5), S_OK);
  Bstr k5_name;
  ASSERT_EQ(k5->GetStatus(&k5_name, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(k5_name.View(), "QWK5Plus");

  auto k3_peer = ScriptedPeer::Create();
  ExpectKeys(*k3_peer, "_clear");
  ASSERT_EQ(link_->SetStream(k3_peer.Get()), S_OK);
  auto k5_peer = ScriptedPeer::Create();
  // The same key for the other model: only the machine bytes, 0x23 out and 0x73 back, differ from
  // the QW-K3's 0x07 and 0x74. A mixed-up link core would show here.
  k5_peer->Expect(Head(0x23, CMD_KEY, KeyStringToCodes("_clear").at(0))).Reply(Head(0x73, CMD_ACK));
  ASSERT_EQ(k5->SetStream(k5_peer.Get()), S_OK);

  // Both streams are attached before either key is sent, so the two links are live at the same
  // time.
  EXPECT_EQ(link_->SendKey(Bstr("_clear")), S_OK);
  EXPECT_EQ(k5->SendKey(Bstr("_clear")), S_OK);
  EXPECT_TRUE(k3_peer->Finished()) << k3_peer->Report();
  EXPECT_TRUE(k5_peer->Finished()) << k5_peer->Report();
}

using DirEntry = std::pair<uint8_t, std::vector<uint8_t>>;  // type byte, name bytes

// The 11 bytes have the layout of a listed entry: two for a size, one for the type, eight for the
// name. Here 0x19 stands in the type's place and the rest is zero.
const std::vector<uint8_t> kDirectoryRequest = Pkt(kToK3, CMD_REQ, {0, 0, 0x19, 0, 0, 0, 0, 0, 0, 0, 0});

// The QW-K3's directory listing: REQ, ACK, DATA (free memory), then VAR per
// entry each acknowledged, EOT, ACK.
void ExpectDirectory(ScriptedPeer& peer, const std::vector<DirEntry>& entries) {
  // Free memory is sent low byte first: 0x10, 0x27 is 0x2710, or 10000.
  peer.Expect(kDirectoryRequest).Reply(Head(kFromK3, CMD_ACK)).Reply(Pkt(kFromK3, CMD_DATA, {0x10, 0x27}));
  for (const auto& [type, name] : entries) {
    std::vector<uint8_t> d = {9, 0, type};
    d.insert(d.end(), name.begin(), name.end());
    // Pads the name with zeros to eight bytes. For the real A the packet's data is 9, 0, 0x00, 'A'
    // and seven zeros; a longer name would be cut.
    d.resize(11);
    // The ACK expected here answers the packet before: the free memory for the first entry, the
    // previous entry for the later ones.
    peer.Expect(Head(kToK3, CMD_ACK)).Reply(Pkt(kFromK3, CMD_VAR, d));
  }
  // Acknowledges the last entry, or the free memory when there are no entries, and then the
  // closing EOT.
  peer.Expect(Head(kToK3, CMD_ACK)).Reply(Head(kFromK3, CMD_EOT)).Expect(Head(kToK3, CMD_ACK));
}

void ExpectDeleteKeys(ScriptedPeer& peer, const std::vector<std::string>& keys) {
  // This run comes before every deletion, whatever the variable's class, so the cases list only
  // what follows it.
  for (const char* k : {"_quit", "_clear", "_clear"}) ExpectKeys(peer, k);
  for (const std::string& k : keys) ExpectKeys(peer, k);
}

// Holds one variable in two spellings, the host's name and the calculator's bytes. The second name
// byte can't be worked out from the digit by one rule: Str1 is AA 00, GDB1 is 61 01 and GDB0 is 61
// 10.
struct DeleteWire {
  int32_t type;
  const char* name;
  std::vector<std::string> keys;  // after "_quit", "_clear", "_clear"
  DirEntry entry;                 // the variable as the directory lists it
};

// A real that stays listed beside the variable under test, so the link has to find its target by
// matching and can't judge by whether the directory is empty.
const DirEntry kOther = {0x00, {'A'}};

// The directory before the keys says there is something to delete; the one
// after them says whether it went.
TEST_F(K3XferModule, DeleteVariableReadsTheDirectoryAroundTheDeleteMenusKeys) {
  // In the _vars menu the first run of _down picks the class: none for strings, two for GDBs,
  // three for pictures. The second picks the number, one press less than the digit, so Pic3 takes
  // two. Pic0 comes last in its list and takes nine. The list ABC is typed by name instead, after
  // an L taken from the catalogue.
  const DeleteWire cases[] = {
      {QW_Picture, "Pic3", {"_cat D _down", "_enter _vars_down_down_down_enter_down_down_enter_enter"}, {0x07, {0x60, 3}}},
      {QW_Picture, "Pic0",
       {"_cat D _down", "_enter _vars_down_down_down_enter_down_down_down_down_down_down_down_down_down_enter_enter"},
       {0x07, {0x60, 0}}},
      {QW_String, "Str1", {"_cat D _down", "_enter _vars_enter_enter_enter"}, {0x04, {0xAA, 0x00}}},
      {QW_Gdb, "GDB1", {"_cat D _down", "_enter _vars_down_down_enter_enter_enter"}, {0x08, {0x61, 0x01}}},
      {QW_RealList, "ABC", {"_cat D _down", "_enter _cat L _enter ABC_enter"}, {0x01, {0x5D, 'A', 'B', 'C'}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = ScriptedPeer::Create();
    ExpectDirectory(*peer, {kOther, c.entry});
    ExpectDeleteKeys(*peer, c.keys);
    // The second listing no longer holds the entry, and this alone turns the run into S_OK.
    ExpectDirectory(*peer, {kOther});
    // The same link object serves every case; each new stream must start without anything
    // remembered from the last peer.
    ASSERT_EQ(link_->SetStream(peer.Get()), S_OK);
    EXPECT_EQ(link2_->DeleteVariable(Named(c.type, c.name).Get()), S_OK);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
}

// Every key is acknowledged, whatever the calculator made of it: a variable
// the directory still lists was not deleted, and says so.
TEST_F(K3XferModule, DeleteVariableFailsWhenTheDirectoryStillListsIt) {
  const DeleteWire cases[] = {
      {QW_Program, "HELLO", {"_cat D _down", "_enter HELLO_enter"}, {0x05, {'H', 'E', 'L', 'L', 'O'}}},
      {QW_Gdb, "GDB0",
       {"_cat D _down", "_enter _vars_down_down_enter_down_down_down_down_down_down_down_down_down_enter_enter"},
       {0x08, {0x61, 0x10}}},
      // A constant's keys hold no DelVar: it stays, and that is now told.
      {QW_Constant, "C2", {"C2_enter"}, {0x03, {0x5E, 0x81}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = ScriptedPeer::Create();
    ExpectDirectory(*peer, {kOther, c.entry});
    ExpectDeleteKeys(*peer, c.keys);
    // The one difference from the successful run: the entry is still there after the keys.
    ExpectDirectory(*peer, {kOther, c.entry});
    ASSERT_EQ(link_->SetStream(peer.Get()), S_OK);
    EXPECT_EQ(link2_->DeleteVariable(Named(c.type, c.name).Get()), LINK_E_CALC_ERR);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
}

// A variable the calculator does not list (by name, or by name and type) is
// not pressed for: the answer is the one the delete packet gets for it.
TEST_F(K3XferModule, DeleteVariableOfAVariableNotListedPressesNothing) {
  // NOPE matches no name. A is listed, but as a real, so asking for it as a program must miss.
  // Pic1 meets a listed picture with another number, and C2 finds no equation at all.
  const std::pair<int32_t, const char*> missing[] = {
      {QW_Program, "NOPE"}, {QW_Program, "A"}, {QW_Picture, "Pic1"}, {QW_Constant, "C2"}};
  for (auto [type, name] : missing) {
    SCOPED_TRACE(name);
    auto peer = ScriptedPeer::Create();
    // The script ends with the listing, so it has no place for a key press.
    ExpectDirectory(*peer, {kOther, {0x07, {0x60, 0x00}}});
    ASSERT_EQ(link_->SetStream(peer.Get()), S_OK);
    EXPECT_EQ(link2_->DeleteVariable(Named(type, name).Get()), LINK_E_CALC_ERR);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
}

// Each script breaks off at a different stage of deleting the real A, and the call must return
// that stage's own error.
TEST_F(K3XferModule, DeleteVariableReturnsWhatFailedOnTheWay) {
  const struct {
    const char* what;
    std::function<void(ScriptedPeer&)> script;
    HRESULT expect;
  } cases[] = {
      {"no directory before the keys: nothing is pressed", [](ScriptedPeer& p) { p.Expect(kDirectoryRequest); },
       LINK_E_READ_TIMEOUT},
      {"no directory after them",
       [](ScriptedPeer& p) {
         ExpectDirectory(p, {kOther});
         ExpectDeleteKeys(p, {"_cat D _down", "_enter A_enter"});
         // Expected but never answered, so the second reading times out. The keys were all
         // accepted by then, yet without the listing the outcome is unknown and the call can't
         // report success.
         p.Expect(kDirectoryRequest);
       },
       LINK_E_READ_TIMEOUT},
      {"a final key that fails: nothing is asked after it",
       [](ScriptedPeer& p) {
         ExpectDirectory(p, {kOther});
         ExpectDeleteKeys(p, {"_cat D _down"});
         // Refuses the first key of the last string, "_enter A_enter". The script stops there, so
         // neither the remaining keys nor a second directory request may follow.
         p.Expect(Head(kToK3, CMD_KEY, KeyStringToCodes("_enter").at(0))).Reply(Head(kFromK3, CMD_ERR));
       },
       E_FAIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto peer = ScriptedPeer::Create();
    c.script(*peer);
    ASSERT_EQ(link_->SetStream(peer.Get()), S_OK);
    EXPECT_EQ(link2_->DeleteVariable(Named(QW_RealNum, "A").Get()), c.expect);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
}

TEST_F(K3XferModule, DeleteVariableRefusesANameThatWouldPressKeys) {
  auto peer = ScriptedPeer::Create();
  // With a stream attached, the refusals below can only come from the names.
  ASSERT_EQ(link_->SetStream(peer.Get()), S_OK);
  // Typed as it stands, this name would press the keys _enter and _clear after the A.
  EXPECT_EQ(link2_->DeleteVariable(Named(QW_RealNum, "A_enter_clear").Get()), LINK_E_BAD_NAME);
  // A list name that is no built-in list's spelling ("L_1_" to "L_6_" are
  // typed L1 to L6), and a picture the menu does not list (it would select Pic1).
  EXPECT_EQ(link2_->DeleteVariable(Named(QW_RealList, "L_7_").Get()), LINK_E_BAD_NAME);
  EXPECT_EQ(link2_->DeleteVariable(Named(QW_Picture, "Pic10").Get()), LINK_E_BAD_NAME);
  // Nothing was written at all: the name is checked even before the directory is asked for.
  EXPECT_TRUE(peer->Writes().empty());
}

TEST_F(K3XferModule, SendKeyFailureIsEFail) {
  auto peer = ScriptedPeer::Create();
  peer->Expect(Head(kToK3, CMD_KEY, KeyStringToCodes("_clear").at(0))).Reply(Head(kFromK3, CMD_ERR));
  ASSERT_EQ(link_->SetStream(peer.Get()), S_OK);
  // A refused key comes back as the general E_FAIL, not as one of the link's own codes.
  EXPECT_EQ(link_->SendKey(Bstr("_clear")), E_FAIL);
}

// A QW-K3 connection whose listed directory comes from the test.
class CannedK3Connection final : public CK3Connection {
 public:
  using CK3Connection::CK3Connection;

 protected:
  // Replaces the reading over the wire, so status and device information can be tested without
  // scripting a listing.
  HRESULT ReadListedDirectory(CDirectory& d) override {
    // Chosen by the test; the same number must come out as free memory in the status and as the
    // memory text in the device information.
    d.freeMemory = 24000;
    const std::pair<uint8_t, std::vector<uint8_t>> entries[] = {{0x00, {'A'}}, {0x05, {'P', 'R', 'G'}}};
    for (const auto& [type, name] : entries) {
      std::unique_ptr<CCalcVar> v;
      HRESULT hr = CreateVarForType(m_profile, 0x74, type, v);
      // A factory that succeeds but hands over no variable is turned into a failure, so v is never
      // used while null.
      if (FAILED(hr) || !v) return FAILED(hr) ? hr : E_FAIL;
      // An entry header as files have it: 11 is the length of what follows the first two bytes,
      // made of two for the data size 9, one for the type and eight for the name. That is why it
      // is resized to 13.
      std::vector<uint8_t> h = {11, 0, 9, 0, type};
      h.insert(h.end(), name.begin(), name.end());
      h.resize(13);
      if (FAILED(hr = v->SetHeader(h))) return hr;
      // The directory takes ownership of the variable here.
      d.entries.push_back(std::move(v));
    }
    return S_OK;
  }
};

const LinkModel& CannedK3Model() {
  // Built once, on first use, from the real model with just the connection factory replaced; being
  // static, it outlives the link objects created from it.
  static const LinkModel model = [] {
    LinkModel m = K3LinkModel();
    m.newConnection = [](const ModelProfile& p, ISeqStream* s) -> std::unique_ptr<ICalcConnection> {
      return std::make_unique<CannedK3Connection>(p, s);
    };
    return m;
  }();
  return model;
}

TEST(K3LinkObject, StatusListsEntriesThenTheTwoFixedSettings) {
  FakeClockScope clock;
  auto link = CLinkObject::Create(CannedK3Model());
  // The peer has no script, because the entries come from the canned directory.
  auto peer = ScriptedPeer::Create();
  ASSERT_EQ(link->SetStream(peer.Get()), S_OK);
  Bstr name, tag;
  int32_t free_memory = 0, elements = 0;
  Variant dir;
  ASSERT_EQ(link->GetStatus(&name, &free_memory, &dir, &elements, &tag), S_OK);
  EXPECT_EQ(name.View(), "QWK3");
  EXPECT_EQ(free_memory, 24000);
  ASSERT_EQ(elements, 4);
  ASSERT_TRUE(dir.AsArray());
  std::vector<std::string> lines;
  for (const Bstr& line : dir.AsArray()->Strings()) lines.push_back(line.Str());
  // The canned entries keep their order, and their 9 is the data size put in the headers. The two
  // settings follow, though the directory never held them, which makes four elements.
  EXPECT_EQ(lines, (std::vector<std::string>{"A Real 9", "PRG Program 9", "WindowRange WindowRange 208",
                                             "TableSetup TableSetup 18"}));
}

TEST(K3LinkObject, DeviceInfoWritesWhatItKnowsAndWaitsNoPause) {
  FakeClockScope clock;
  auto link = CLinkObject::Create(CannedK3Model());
  auto peer = ScriptedPeer::Create();
  peer->Expect(Head(kToK3, CMD_VER)).Reply(Head(kFromK3, CMD_ACK));
  peer->Expect(Head(kToK3, CMD_CTS)).Reply(Head(kFromK3, CMD_ACK));
  // Has no Expect of its own: the data follows the CTS acknowledgement directly, and the link
  // acknowledges it. Its first two bytes, 1 and 50, are read as version 1.5.
  peer->Reply(Pkt(kFromK3, CMD_DATA, {1, 50, 2, 22, 0x01, 3, 9, 4})).Expect(Head(kToK3, CMD_ACK));
  ASSERT_EQ(link->SetStream(peer.Get()), S_OK);
  // Starting from -1 tells a result written as 0 from one that was never written.
  double os = -1, bios = -1, hw = -1;
  int32_t battery = -1, lang = -1, sub = -1, busy = -1, present = -1, rdi = -1, apps = -1, low = -1, home = -1;
  // The two "unset" texts serve the opposite check: they must still be there after the call.
  Bstr product("unset"), memory, code, ram("unset");
  const double start = NowMs();
  ASSERT_EQ(link->GetDeviceInfo(&os, &bios, &battery, &hw, &lang, &sub, &product, &memory, &code, &busy, &present,
                                &rdi, &apps, &low, &home, &ram, nullptr),
            S_OK);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  // Measured by the same clock the link waits on, so a pause of a second or more would be seen
  // even though the test itself runs fast.
  EXPECT_LT(NowMs() - start, 1000.0);
  EXPECT_DOUBLE_EQ(os, 1.5);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(bios, 0.0);
  EXPECT_EQ(hw, 0.0);
  EXPECT_EQ(battery, 1);
  for (int32_t v : {lang, sub, busy, rdi, apps, low, home}) EXPECT_EQ(v, 0);
  // The script holds no directory request; this number reaches the answer through the canned
  // directory.
  EXPECT_EQ(memory.View(), "24000");
  EXPECT_EQ(code.View(), "QW-K3");
  // The QW-K3 does not tell them: left as the caller had them.
  EXPECT_EQ(product.View(), "unset");
  EXPECT_EQ(ram.View(), "unset");
}


// A QW-K3 variable file: "**QWK3**", 13-byte entry headers, the sum.
std::vector<uint8_t> K3File(const std::vector<std::pair<uint8_t, std::string>>& entries,
                            const char* signature = "**QWK3**") {
  const std::vector<uint8_t> data = {0x00, 0x80, 0x20, 0, 0, 0, 0, 0, 0};  // 2.0
  std::vector<uint8_t> body;
  for (auto [type, name] : entries) {
    // The name is a copy, so padding it to eight bytes leaves the caller's entry alone.
    name.resize(8, '\0');
    body.insert(body.end(), {11, 0, uint8_t(data.size()), 0, type});
    body.insert(body.end(), name.begin(), name.end());
    // The data size is repeated between header and data. One entry is therefore 13 + 2 + 9 = 24
    // bytes.
    body.insert(body.end(), {uint8_t(data.size()), 0});
    body.insert(body.end(), data.begin(), data.end());
  }
  // Eight characters are read whatever the text's length, so a signature passed in must have at
  // least eight.
  std::vector<uint8_t> f(signature, signature + 8);
  f.insert(f.end(), {0x1A, 0x0A, 0x00});
  // Fills bytes 11 to 52 with zeros, so that the length of the entries lands at offset 53, low
  // byte first. Two entries give 48, 0.
  f.resize(53, 0);
  f.push_back(uint8_t(body.size()));
  f.push_back(uint8_t(body.size() >> 8));
  f.insert(f.end(), body.begin(), body.end());
  // Covers the entries only, not the header before them, and wraps at 65536.
  uint16_t sum = 0;
  for (uint8_t b : body) sum = uint16_t(sum + b);
  f.push_back(uint8_t(sum));
  f.push_back(uint8_t(sum >> 8));
  return f;
}

TEST(K3LinkObject, FilesOfTheQwK3Only) {
  // The process number keeps test runs going on at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("qw-k3files-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto link = CLinkObject::Create(K3LinkModel());
  const auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    const fs::path p = dir / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the path is handed to the link.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
  };
  const auto load = [&](const std::string& path) {
    ComPtr<IVar> v = LinkVar::New();
    v->SetFile(Bstr(path));
    // The pair shares the variable that was loaded, so the caller can read its value after
    // checking the result.
    return std::make_pair(link->LoadVariable(v.Get()), v);
  };

  const std::string real = write("A.k3n", K3File({{0x00, "A"}}));
  Bstr name;
  int32_t type = 0;
  ASSERT_EQ(link->GetInfoInsideFile(Bstr(real), &name, &type), S_OK);
  EXPECT_EQ(type, QW_RealNum);
  EXPECT_EQ(name.View(), "A");
  auto [hr, v] = load(real);
  ASSERT_EQ(hr, S_OK);
  Variant value;
  v->GetValue(&value);
  ASSERT_TRUE(value.AsR8());
  EXPECT_DOUBLE_EQ(*value.AsR8(), 2.0);

  // An equation named 5E 81 is the constant C2.
  const std::string constant = write("C2.k3y", K3File({{0x03, std::string("\x5E\x81", 2)}}));
  ASSERT_EQ(link->GetInfoInsideFile(Bstr(constant), &name, &type), S_OK);
  EXPECT_EQ(type, QW_Constant);
  EXPECT_EQ(name.View(), "C2");

  // The main model's forms are not this model's files.
  const std::string k5 = write("A.k5n", K3File({{0x00, "A"}}, "**QWK5F*"));
  EXPECT_EQ(link->GetInfoInsideFile(Bstr(k5), &name, &type), LINK_E_NOT_VAR_FILE);
  EXPECT_EQ(load(k5).first, LINK_E_NOT_VAR_FILE);

  // Two entries: reported as several variables, never loaded as one, even
  // when the first is a fraction (whose type byte is the main model's group).
  for (uint8_t first : {uint8_t(0x00), uint8_t(0x17)}) {
    // Each round overwrites the same file, changing just the type byte of the first entry.
    const std::string two = write("two.k3n", K3File({{first, "A"}, {0x00, "B"}}));
    // The name is not asked for here; a null in its place is accepted.
    ASSERT_EQ(link->GetInfoInsideFile(Bstr(two), nullptr, &type), S_OK);
    EXPECT_EQ(type, QW_Group);
    EXPECT_EQ(load(two).first, LINK_E_NOT_VAR_FILE);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qwlink::testing
