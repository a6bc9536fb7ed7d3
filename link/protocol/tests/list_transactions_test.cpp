// The directory and the application list against the scripted calculator.
#include "link/protocol/list_transactions.h"

#include <gtest/gtest.h>

#include "link/common/link_errors.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/protocol/tests/wire.h"
#include "link/protocol/tests/make_kind.h"
#include "link/vars/calc_var.h"
#include "link/vars/var_factory.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using namespace qwlink::testing;

// The request has the shape of an entry without version and flag: a zero size, the wanted type at
// byte 2 and an empty name of eight zeros. Type 0x19 asks for the directory, 0x27 for the
// applications.
std::vector<uint8_t> Request(uint8_t type) { return Pkt(kHost, CMD_REQ, {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0}); }

// A VAR as the calculator lists a variable: size, type, name, version, flag.
std::vector<uint8_t> Entry(uint8_t type, const char* name, uint16_t size) {
  // The size goes low byte first, so 20 becomes 14 00. The name always fills eight bytes: a
  // shorter one is padded with zeros, a longer one cut. With version and flag that makes 13 data
  // bytes.
  std::vector<uint8_t> d = {uint8_t(size), uint8_t(size >> 8), type};
  const std::string n(name);
  for (size_t i = 0; i < 8; ++i) d.push_back(i < n.size() ? uint8_t(n[i]) : 0);
  d.push_back(0);
  d.push_back(0);
  return Pkt(kCalc, CMD_VAR, d);
}

// Reads the type back from the header the object itself builds, so a test sees the type after any
// folding and not the byte that was on the wire.
uint8_t TypeByteOf(const CCalcVar& v) { return v.GetEntryHeader()[kEntryTypeOffset]; }

TEST(DirectoryTransaction, ListsFreeMemoryAndTheVariablesItHasClassesFor) {
  FakeClockScope clock;
  // The ODD entry below proves something only while type 0x1A has no class. If one is added, this
  // check fails first and says why.
  std::unique_ptr<CCalcVar> probe;
  ASSERT_TRUE(FAILED(CreateVarForType(MainModel(), 0x73, 0x1A, probe)) || !probe) << "0x1A must have no class";
  auto peer = ScriptedPeer::Create();
  // Free memory comes low byte first: 10 27 00 is 0x002710, or 10000.
  peer->Expect(Request(0x19)).Reply(Head(kCalc, CMD_ACK)).Reply(Pkt(kCalc, CMD_DATA, {0x10, 0x27, 0x00}));
  // The calculator sends its next entry only after an ACK, so the host has to acknowledge the
  // entries it leaves out as well, or the listing would stall there.
  peer->Expect(Head(kHost, CMD_ACK)).Reply(Entry(0x00, "A", 9));
  peer->Expect(Head(kHost, CMD_ACK)).Reply(Entry(0x46, "SECRET", 20));  // 0x46: a protected program
  peer->Expect(Head(kHost, CMD_ACK)).Reply(Entry(0x1A, "ODD", 3));      // no class: left out
  // 11 data bytes (no version, no flag): not this model's entry header, left out.
  peer->Expect(Head(kHost, CMD_ACK)).Reply(Pkt(kCalc, CMD_VAR, {9, 0, 0x00, 'S', 'H', 'O', 'R', 'T', 0, 0, 0}));
  peer->Expect(Head(kHost, CMD_ACK)).Reply(Head(kCalc, CMD_EOT)).Expect(Head(kHost, CMD_ACK));
  auto t = MakeKind<CDirectoryTransaction>(KIND_DIRECTORY, peer.Get());
  CDirectory dir;
  t->SetDirectory(&dir);
  EXPECT_EQ(t->Execute(), S_OK);
  t->SetDirectory(nullptr);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  EXPECT_EQ(dir.freeMemory, 10000u);
  ASSERT_EQ(dir.entries.size(), 2u);
  EXPECT_EQ(dir.entries[0]->GetNameText(), "A");
  // The protected program came as 0x46 and is kept as 0x06, without the bit 0x40.
  EXPECT_EQ(TypeByteOf(*dir.entries[1]), 0x06);
  EXPECT_EQ(dir.entries[1]->GetNameText(), "SECRET");
}

TEST(DirectoryTransaction, FailuresAndWhatFollowsThem) {
  struct Case {
    const char* what;
    std::function<void(ScriptedPeer&)> script;
    HRESULT expect;
  } cases[] = {
      {"ERR to the request", [](ScriptedPeer& p) { p.Reply(Head(kCalc, CMD_ERR)); }, LINK_E_CALC_ERR},
      {"no free-memory DATA: ERR is sent",
       [](ScriptedPeer& p) { p.Reply(Head(kCalc, CMD_ACK)).Expect(Head(kHost, CMD_ERR)); }, LINK_E_READ_TIMEOUT},
      {"a bad sum in an entry: ERR is sent",
       [](ScriptedPeer& p) {
         // Flipping one bit in the last byte spoils the sum but leaves the length right, so the
         // packet is read whole and fails on its sum alone.
         auto bad = Entry(0x00, "A", 9);
         bad.back() ^= 1;
         p.Reply(Head(kCalc, CMD_ACK)).Reply(Pkt(kCalc, CMD_DATA, {1, 0})).Expect(Head(kHost, CMD_ACK));
         p.Reply(bad).Expect(Head(kHost, CMD_ERR));
       },
       LINK_E_CHECKSUM},
      {"silence after an entry: ERR is sent",
       [](ScriptedPeer& p) {
         // The host's ACK to the entry is followed by its ERR with nothing from the calculator
         // between them: the ERR comes from the read that timed out.
         p.Reply(Head(kCalc, CMD_ACK)).Reply(Pkt(kCalc, CMD_DATA, {1, 0})).Expect(Head(kHost, CMD_ACK));
         p.Reply(Entry(0x00, "A", 9)).Expect(Head(kHost, CMD_ACK)).Expect(Head(kHost, CMD_ERR));
       },
       LINK_E_READ_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClockScope clock;
    auto peer = ScriptedPeer::Create();
    // The cases share this request, and each script carries on from the calculator's first answer.
    // Only an ERR that the calculator itself sent goes without an ERR in return.
    peer->Expect(Request(0x19));
    c.script(*peer);
    auto t = MakeKind<CDirectoryTransaction>(KIND_DIRECTORY, peer.Get());
    CDirectory dir;
    t->SetDirectory(&dir);
    EXPECT_EQ(t->Execute(), c.expect);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
}

// The one application of the decoder's example, split over two DATA parts.
const char* kPart1 = "80 0F 00 00 00 20 80 12 01 04 80 21 02 80 31 05";
// The name is in this part and not in the first, so the expected record can come only from both
// parts joined in order.
const char* kPart2 = "80 48 54 45 53 54 41 50 50 31 03 22 09 02 01 00 FF 00";

// The QW-K3 lists entries with 13-byte headers (no version, no flag).
std::vector<uint8_t> SecondModelEntry(uint8_t type, const char* name, uint16_t size) {
  // These 11 data bytes are a whole entry here, while the main model leaves out an entry of that
  // length.
  std::vector<uint8_t> d = {uint8_t(size), uint8_t(size >> 8), type};
  const std::string n(name);
  for (size_t i = 0; i < 8; ++i) d.push_back(i < n.size() ? uint8_t(n[i]) : 0);
  return Pkt(0x74, CMD_VAR, d);
}

TEST(DirectoryTransaction, SecondModelFoldsHighTypesAndEndsOnARefusedEntry) {
  FakeClockScope clock;
  // Both listings below start alike. This model answers as 0x74 to a host that writes as 0x07, and
  // gives its free memory in two bytes where the main model gives three.
  const auto listing_start = [](ScriptedPeer& p) {
    p.Expect(Pkt(0x07, CMD_REQ, {0, 0, 0x19, 0, 0, 0, 0, 0, 0, 0, 0}))
        .Reply(Head(0x74, CMD_ACK))
        .Reply(Pkt(0x74, CMD_DATA, {0x10, 0x27}));
  };
  {
    auto peer = ScriptedPeer::Create();
    listing_start(*peer);
    peer->Expect(Head(0x07, CMD_ACK)).Reply(SecondModelEntry(0x45, "PRG", 20));  // 0x45 & 0x2F: a program
    peer->Expect(Head(0x07, CMD_ACK)).Reply(SecondModelEntry(0x26, "ID", 10));   // no object: passed over
    peer->Expect(Head(0x07, CMD_ACK)).Reply(Head(0x74, CMD_EOT)).Expect(Head(0x07, CMD_ACK));
    auto t = MakeKind<CDirectoryTransaction>(KIND_DIRECTORY, peer.Get(), SecondModel());
    CDirectory dir;
    t->SetDirectory(&dir);
    EXPECT_EQ(t->Execute(), S_OK);
    t->SetDirectory(nullptr);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
    ASSERT_EQ(dir.entries.size(), 1u);
    EXPECT_EQ(TypeByteOf(*dir.entries[0]), 0x05);
    // The type id holds 0x74 above the low 16 bits and the folded type below: 0x45 & 0x2F = 0x05
    // gives 0x740005.
    EXPECT_EQ(dir.entries[0]->GetTypeId(), 0x740005u);
  }
  {
    // 0x12: no class on the QW-K3; the factory's failure ends the listing.
    auto peer = ScriptedPeer::Create();
    listing_start(*peer);
    peer->Expect(Head(0x07, CMD_ACK)).Reply(SecondModelEntry(0x00, "A", 9));
    // On the main model a type without a class is left out and the listing goes on. Here it ends
    // the transaction, and the entry read before it stays in the directory.
    peer->Expect(Head(0x07, CMD_ACK)).Reply(SecondModelEntry(0x12, "X", 9));
    auto t = MakeKind<CDirectoryTransaction>(KIND_DIRECTORY, peer.Get(), SecondModel());
    CDirectory dir;
    t->SetDirectory(&dir);
    EXPECT_EQ(t->Execute(), E_FAIL);
    t->SetDirectory(nullptr);
    EXPECT_EQ(dir.entries.size(), 1u);
  }
}

TEST(AppListTransaction, SecondModelAsksWithTheShortRequest) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  // Three data bytes instead of 11: the length is 03 00, the type comes last, and the sum 0 + 0 +
  // 0x27 goes out as 27 00. The packet is spelled out so that its length and sum are checked too.
  peer->Expect(Hex("07 A2 03 00 00 00 27 27 00")).Reply(Head(0x74, CMD_ACK)).Reply(Pkt(0x74, CMD_SKIP, {2}));
  peer->Expect(Head(0x07, CMD_ACK));
  auto t = MakeKind<CAppListTransaction>(KIND_APP_LIST, peer.Get(), SecondModel());
  EXPECT_EQ(t->Execute(), SkipReasonToError(2));
  EXPECT_TRUE(peer->Finished()) << peer->Report();
}

TEST(AppListTransaction, GathersThePartsAndDecodesThem) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Expect(Request(0x27)).Reply(Head(kCalc, CMD_ACK)).Reply(Entry(0x27, "", 36));
  // Each part has to be asked for: the host acknowledges what it got and sends CTS, and the
  // calculator answers with ACK and the next DATA.
  peer->Expect(Head(kHost, CMD_ACK)).Expect(Head(kHost, CMD_CTS));
  // The calculator takes its time gathering the headers.
  peer->Reply(Head(kCalc, CMD_ACK), 20000).Reply(Pkt(kCalc, CMD_DATA, Hex(kPart1)));
  peer->Expect(Head(kHost, CMD_ACK)).Expect(Head(kHost, CMD_CTS)).Reply(Head(kCalc, CMD_ACK));
  peer->Reply(Pkt(kCalc, CMD_DATA, Hex(kPart2)));
  peer->Expect(Head(kHost, CMD_ACK)).Expect(Head(kHost, CMD_CTS)).Reply(Head(kCalc, CMD_ACK));
  // The host cannot know which part is the last, so it sends a CTS after that one too. The
  // calculator acknowledges it and sends EOT in place of DATA.
  peer->Reply(Head(kCalc, CMD_EOT)).Expect(Head(kHost, CMD_ACK));
  auto t = MakeKind<CAppListTransaction>(KIND_APP_LIST, peer.Get());
  EXPECT_EQ(t->Execute(), S_OK);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  ASSERT_EQ(t->Entries().size(), 1u);
  EXPECT_EQ(t->Entries()[0], (AppRecord{256, 260, 2, 5, "TESTAPP1"}));
}

TEST(AppListTransaction, NoApplicationsIsASkipAcknowledged) {
  for (uint8_t reason : {uint8_t(2), uint8_t(4), uint8_t(0x22)}) {
    SCOPED_TRACE(int(reason));
    FakeClockScope clock;
    auto peer = ScriptedPeer::Create();
    // The SKIP stands where the VAR is due. The host still acknowledges it, and the reason decides
    // the error that Execute returns.
    peer->Expect(Request(0x27)).Reply(Head(kCalc, CMD_ACK)).Reply(Pkt(kCalc, CMD_SKIP, {reason}));
    peer->Expect(Head(kHost, CMD_ACK));
    auto t = MakeKind<CAppListTransaction>(KIND_APP_LIST, peer.Get());
    EXPECT_EQ(t->Execute(), SkipReasonToError(reason));
    EXPECT_TRUE(peer->Finished()) << peer->Report();
    EXPECT_TRUE(t->Entries().empty());
  }
}

TEST(AppListTransaction, ABadPartIsAnsweredWithErr) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  auto bad = Pkt(kCalc, CMD_DATA, Hex(kPart1));
  bad.back() ^= 1;
  peer->Expect(Request(0x27)).Reply(Head(kCalc, CMD_ACK)).Reply(Entry(0x27, "", 36));
  peer->Expect(Head(kHost, CMD_ACK)).Expect(Head(kHost, CMD_CTS)).Reply(Head(kCalc, CMD_ACK)).Reply(bad);
  // The ERR replaces the ACK and CTS that would have asked for the next part. Nothing is decoded
  // from an unfinished list, so the entries stay empty.
  peer->Expect(Head(kHost, CMD_ERR));
  auto t = MakeKind<CAppListTransaction>(KIND_APP_LIST, peer.Get());
  EXPECT_EQ(t->Execute(), LINK_E_CHECKSUM);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  EXPECT_TRUE(t->Entries().empty());
}

}  // namespace
}  // namespace qwlink
