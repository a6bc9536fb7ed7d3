// What goes on the wire: every command's bytes, the machine byte rewriting,
// packet sizes and the refusals before anything is written.
#include <gtest/gtest.h>

#include "link/common/link_errors.h"
#include "link/protocol/packet.h"
#include "link/protocol/tests/scripted_peer.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using testing::FakeClockScope;
using testing::Hex;
using testing::ScriptedPeer;
using testing::ToHex;

// A packet made by the factory on `peer`; the data block, when given, set first.
std::unique_ptr<CLinkPacket> Make(const ModelProfile& p, uint8_t command, ISeqStream* peer,
                                  const std::vector<uint8_t>& block = {}) {
  // EXPECT is used because gtest's ASSERT macros need a function that returns void. When the
  // factory refuses, the caller gets a null pointer. The packet is made under the calculator's own
  // id; the host's id, 23 or 07 in the wire bytes of these tests, is put in by Send.
  std::unique_ptr<CLinkPacket> packet;
  EXPECT_EQ(CreatePacket(p, p.calc_machine_id, command, peer, packet), S_OK);
  // An empty block means that SetData is not called at all; a call with size 0 would be refused,
  // as the DATA case further down shows.
  if (packet && !block.empty()) {
    EXPECT_EQ(packet->SetData(block.data(), block.size()), S_OK);
  }
  return packet;
}

// `block` is what the caller hands to SetData and `wire` is the whole packet that must result.
// They differ by more than the header and sum, because some commands rewrite part of the block.
struct WireCase {
  const char* what;
  const ModelProfile& profile;
  uint8_t command;
  const char* block;  // SetData bytes, empty for none
  const char* wire;
};

// A VAR block starts with its size field, which becomes the packet's length field: 0D 00 and 13
// more bytes. REQ and DEL instead send 11 data bytes with the size zeroed, so 05 00 05 41 42 goes
// out as 00 00 05 41 42, and a 13-byte block loses its last two bytes. The second model sends its
// 3-byte request unpadded. For DATA, FF + FF is 0x1FE, sent as FE 01.
TEST(PacketSend, GoldenWireBytes) {
  const ModelProfile& k5 = MainModel();
  const ModelProfile& k3 = SecondModel();
  const WireCase cases[] = {
      {"ACK", k5, CMD_ACK, "", "23 56 00 00"},
      {"CTS", k5, CMD_CTS, "", "23 09 00 00"},
      {"VER", k5, CMD_VER, "", "23 2D 00 00"},
      {"ERR", k5, CMD_ERR, "", "23 5A 00 00"},
      {"SCR", k5, CMD_SCR, "", "23 6D 00 00"},
      {"EOT", k5, CMD_EOT, "", "23 92 00 00"},
      {"KEY _clear", k5, CMD_KEY, "09 00", "23 87 09 00"},
      {"KEY wide code", k5, CMD_KEY, "34 12", "23 87 34 12"},
      {"DATA", k5, CMD_DATA, "01 02 03", "23 15 03 00 01 02 03 06 00"},
      {"DATA sum wraps at 16 bits", k5, CMD_DATA, "FF FF", "23 15 02 00 FF FF FE 01"},
      {"VAR variable header", k5, CMD_VAR, "0D 00 0A 00 05 41 42 00 00 00 00 00 00 00 00",
       "23 06 0D 00 0A 00 05 41 42 00 00 00 00 00 00 00 00 92 00"},
      {"VAR archived", k5, CMD_VAR, "0D 00 0A 00 05 41 42 00 00 00 00 00 00 00 80",
       "23 06 0D 00 0A 00 05 41 42 00 00 00 00 00 00 00 80 12 01"},
      {"VAR image block header", k5, CMD_VAR, "0A 00 80 00 24 00 00 40 05 00 00 00",
       "23 06 0A 00 80 00 24 00 00 40 05 00 00 00 E9 00"},
      {"VAR 12-byte header", k5, CMD_VAR, "0C 00 0A 00 05 41 42 00 00 00 00 00 00 00",
       "23 06 0C 00 0A 00 05 41 42 00 00 00 00 00 00 00 92 00"},
      {"REQ", k5, CMD_REQ, "05 00 05 41 42 00 00 00 00 00 00",
       "23 A2 0B 00 00 00 05 41 42 00 00 00 00 00 00 88 00"},
      {"REQ from a 13-byte header", k5, CMD_REQ, "05 00 05 41 42 00 00 00 00 00 00 07 80",
       "23 A2 0B 00 00 00 05 41 42 00 00 00 00 00 00 88 00"},
      // A 3-byte block names the type only; the rest of the data is zero.
      {"REQ directory", k5, CMD_REQ, "00 00 19", "23 A2 0B 00 00 00 19 00 00 00 00 00 00 00 00 19 00"},
      {"DEL", k5, CMD_DEL, "09 00 01 41 00 00 00 00 00 00 00 00 00",
       "23 88 0B 00 00 00 01 41 00 00 00 00 00 00 00 42 00"},
      {"K3 ACK", k3, CMD_ACK, "", "07 56 00 00"},
      {"K3 RDY", k3, CMD_RDY, "", "07 68 00 00"},
      {"K3 KEY", k3, CMD_KEY, "05 00", "07 87 05 00"},
      {"K3 DATA", k3, CMD_DATA, "01 02 03", "07 15 03 00 01 02 03 06 00"},
      {"K3 VAR", k3, CMD_VAR, "0B 00 0A 00 05 41 42 00 00 00 00 00 00",
       "07 06 0B 00 0A 00 05 41 42 00 00 00 00 00 00 92 00"},
      {"K3 application list request", k3, CMD_REQ, "00 00 27", "07 A2 03 00 00 00 27 27 00"},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClockScope clock;
    auto peer = ScriptedPeer::Create();
    // The script must be in place before Send, since the peer compares each write with it on
    // arrival.
    peer->Expect(Hex(c.wire));
    auto packet = Make(c.profile, c.command, peer.Get(), Hex(c.block));
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->Send(), S_OK);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
    // Send leaves the finished packet in the buffer, with the host's machine byte and the sum
    // filled in. The second Send starts from those bytes and must not change them again.
    EXPECT_EQ(ToHex(packet->GetBuffer()), ToHex(Hex(c.wire)));
    // Sending again sends the same bytes.
    peer->Expect(Hex(c.wire));
    EXPECT_EQ(packet->Send(), S_OK);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
}

// Goes through all 256 command bytes on both models, so a command that moves to another packet
// class is noticed even if no other test sends it.
TEST(PacketSend, HeaderOnlyCommandsAreExactlyFourBytes) {
  for (const ModelProfile* p : {&MainModel(), &SecondModel()}) {
    for (int command = 0; command < 256; ++command) {
      std::unique_ptr<CLinkPacket> packet;
      // Commands the model refuses are skipped. RDY is therefore checked on the second model only,
      // as the main model has no such packet. Creation needs no stream, hence the null.
      if (FAILED(CreatePacket(*p, p->calc_machine_id, uint8_t(command), nullptr, packet))) continue;
      const bool header_only = command == CMD_CTS || command == CMD_VER || command == CMD_ACK ||
                               command == CMD_ERR || command == CMD_SCR || command == CMD_KEY ||
                               command == CMD_EOT || command == CMD_RDY;
      // Checked in both directions: a listed command must be a CHeaderPacket, and an unlisted one
      // must not be.
      EXPECT_EQ(dynamic_cast<CHeaderPacket*>(packet.get()) != nullptr, header_only) << command;
      if (header_only) {
        EXPECT_EQ(packet->GetLength(), 4u);
        EXPECT_EQ(packet->GetDataLength(), 2u);  // the length field
      }
    }
  }
}

// On the main model the 4-byte header goes first, and the 13 data bytes and 2 sum bytes follow
// after a pause. The peer accepts an expected packet in pieces, so the byte check would pass for
// one write too; only the write records show the split and the times.
TEST(PacketSend, RtsGoesOutAsTwoWrites200msApart) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  const auto wire = Hex("23 C9 0D 00 0A 00 05 41 42 00 00 00 00 00 00 00 00 92 00");
  peer->Expect(wire);
  auto rts = Make(MainModel(), CMD_RTS, peer.Get(), Hex("0D 00 0A 00 05 41 42 00 00 00 00 00 00 00 00"));
  ASSERT_EQ(rts->Send(), S_OK);
  ASSERT_TRUE(peer->Finished()) << peer->Report();
  const auto& writes = peer->Writes();
  // Must stop the test when it fails, because both records are indexed below.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(ToHex(writes[0].bytes), "23 C9 0D 00");
  EXPECT_EQ(writes[1].bytes.size(), 15u);
  // The upper bound leaves room for the polling around the pause but not for a second pause.
  EXPECT_GE(writes[1].at_ms - writes[0].at_ms, 200.0);
  EXPECT_LT(writes[1].at_ms - writes[0].at_ms, 210.0);
}

// The same command without the split: a single write holds the whole packet, so the pause belongs
// to the main model and not to RTS as such.
TEST(PacketSend, SecondModelRtsIsOneWrite) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Expect(Hex("07 C9 0B 00 0A 00 05 41 42 00 00 00 00 00 00 92 00"));
  auto rts = Make(SecondModel(), CMD_RTS, peer.Get(), Hex("0B 00 0A 00 05 41 42 00 00 00 00 00 00"));
  ASSERT_EQ(rts->Send(), S_OK);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  EXPECT_EQ(peer->Writes().size(), 1u);
  EXPECT_EQ(clock.clock.ElapsedMs(), 1u);  // the poll's yield only, no pause
}

// The peer records no write that it fails by script. Had Send gone on to the data part, that write
// would be recorded as unexpected, so the empty list proves it stopped. The time below 200 ms
// shows that it did not sit through the pause first.
TEST(PacketSend, RtsFirstWriteFailureEndsTheSend) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->FailWrite(E_ACCESSDENIED);
  auto rts = Make(MainModel(), CMD_RTS, peer.Get(), Hex("0D 00 0A 00 05 41 42 00 00 00 00 00 00 00 00"));
  EXPECT_EQ(rts->Send(), E_ACCESSDENIED);
  EXPECT_TRUE(peer->Writes().empty());
  EXPECT_LT(clock.clock.ElapsedMs(), 200u);
}

// Header-only and DATA packets use different mappings. In the header table unlisted ids such as 12
// pass unchanged, while the data table turns ids such as 19 and 00 into 03. So 19 goes out as 89
// in an ACK but as 03 in DATA.
TEST(PacketSend, MachineByteRewriting) {
  const std::pair<uint8_t, uint8_t> header_table[] = {
      {0x19, 0x89}, {0x42, 0x32}, {0x43, 0x33}, {0x73, 0x23}, {0x74, 0x07}, {0x82, 0x02}, {0x83, 0x03},
      {0x85, 0x05}, {0x86, 0x06}, {0x88, 0x08}, {0x98, 0x08}, {0x89, 0x09}, {0x12, 0x12}, {0x00, 0x00},
  };
  for (auto [machine, sent] : header_table) {
    EXPECT_EQ(HeaderMachineByte(machine), sent) << int(machine);
    FakeClockScope clock;
    auto peer = ScriptedPeer::Create();
    std::vector<uint8_t> wire = {sent, CMD_ACK, 0, 0};
    peer->Expect(wire);
    // Built directly, because the factory would refuse most of these machine ids for the main
    // model.
    CHeaderPacket ack(MainModel(), machine, CMD_ACK);
    ack.SetStream(peer.Get());
    EXPECT_EQ(ack.Send(), S_OK);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
  // 23 and 07 map to themselves. That matters for a resend, where the buffer already holds the
  // rewritten byte.
  const std::pair<uint8_t, uint8_t> data_table[] = {
      {0x73, 0x23}, {0x23, 0x23}, {0x07, 0x07}, {0x74, 0x07}, {0x19, 0x03}, {0x00, 0x03}, {0x89, 0x03},
  };
  for (auto [current, sent] : data_table) {
    EXPECT_EQ(DataMachineByte(current), sent) << int(current);
    FakeClockScope clock;
    auto peer = ScriptedPeer::Create();
    peer->Expect({sent, CMD_DATA, 1, 0, 0x42, 0x42, 0});
    CDataPacket data(MainModel(), current);
    data.SetStream(peer.Get());
    const uint8_t b = 0x42;
    ASSERT_EQ(data.SetData(&b, 1), S_OK);
    EXPECT_EQ(data.Send(), S_OK);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
}

// Two rules meet here: the block must have a size the model and command accept, and its size field
// must equal the block length less 2. A 14-byte VAR block announcing 13 breaks the second. A
// 13-byte one announcing 11 agrees with itself but is still refused on the main model. The 12-byte
// block refused for RTS is the one VAR sends as an image block header.
TEST(PacketSend, SetDataRefusesSizesAndLeavesThePacketAlone) {
  struct Row {
    const char* what;
    const ModelProfile& profile;
    uint8_t command;
    const char* block;
  };
  const ModelProfile& k5 = MainModel();
  const ModelProfile& k3 = SecondModel();
  const Row rows[] = {
      {"VAR of 13", k5, CMD_VAR, "0B 00 0A 00 05 41 42 00 00 00 00 00 00"},
      {"VAR of 16", k5, CMD_VAR, "0E 00 0A 00 05 41 42 00 00 00 00 00 00 00 00 00"},
      {"VAR of 14 announcing 13", k5, CMD_VAR, "0D 00 0A 00 05 41 42 00 00 00 00 00 00 00"},
      {"VAR of 15 announcing 11", k5, CMD_VAR, "0B 00 0A 00 05 41 42 00 00 00 00 00 00 00 00"},
      {"K3 VAR of 15", k3, CMD_VAR, "0D 00 0A 00 05 41 42 00 00 00 00 00 00 00 00"},
      {"RTS of 13", k5, CMD_RTS, "0B 00 0A 00 05 41 42 00 00 00 00 00 00"},
      {"RTS of 12", k5, CMD_RTS, "0A 00 80 00 24 00 00 40 05 00 00 00"},
      {"K3 RTS of 15", k3, CMD_RTS, "0D 00 0A 00 05 41 42 00 00 00 00 00 00 00 00"},
      {"DEL of 3", k5, CMD_DEL, "00 00 19"},
      {"DEL of 12", k5, CMD_DEL, "00 00 19 00 00 00 00 00 00 00 00 00"},
      {"REQ of 4", k5, CMD_REQ, "00 00 19 00"},
      {"ACK of 1", k5, CMD_ACK, "00"},
      {"KEY of 3", k5, CMD_KEY, "01 02 03"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto packet = Make(r.profile, r.command, nullptr);
    // Copied before the call, so a refusal that had already resized or partly filled the buffer
    // would show up.
    const auto before = packet->GetBuffer();
    const auto block = Hex(r.block);
    EXPECT_EQ(packet->SetData(block.data(), block.size()), LINK_E_NO_DATA);
    EXPECT_EQ(packet->GetBuffer(), before);
  }
  auto data = Make(MainModel(), CMD_DATA, nullptr);
  const uint8_t one = 1;
  EXPECT_EQ(data->SetData(&one, 0), LINK_E_NO_DATA);
  EXPECT_EQ(data->SetData(nullptr, 1), LINK_E_NO_DATA);
  // The length field has 16 bits: 65535 is the largest size it can hold, and 65536 would read as
  // 0. The full packet is 65541 bytes, 4 of header and 2 of sum added.
  std::vector<uint8_t> big(65536, 1);
  EXPECT_EQ(data->SetData(big.data(), big.size()), LINK_E_NO_DATA);
  EXPECT_EQ(data->SetData(big.data(), 65535), S_OK);
  EXPECT_EQ(data->GetLength(), 65535u + 6u);
  EXPECT_EQ(data->GetLengthField(), 0xFFFF);
}

// The peer has no script at first, so any write would be recorded as unexpected. An empty record
// list at the end covers all the refusals at once.
TEST(PacketSend, RefusalsWriteNothing) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  const ModelProfile& k5 = MainModel();
  EXPECT_EQ(Make(k5, CMD_VAR, peer.Get())->Send(), LINK_E_NO_HEADER);   // length field 0
  EXPECT_EQ(Make(k5, CMD_RTS, peer.Get())->Send(), LINK_E_NO_HEADER);
  EXPECT_EQ(Make(k5, CMD_REQ, peer.Get())->Send(), LINK_E_NO_HEADER);   // no type, no name
  // The type, third byte of the block, and the first name byte after it are both zero. The 41 one
  // place further on does not count as a name; in the accepted block at the end it stands in the
  // first name byte.
  EXPECT_EQ(Make(k5, CMD_DEL, peer.Get(), Hex("00 00 00 00 41 00 00 00 00 00 00"))->Send(), LINK_E_NO_HEADER);
  EXPECT_EQ(Make(k5, CMD_DATA, peer.Get())->Send(), LINK_E_NO_HEADER);  // no buffer
  EXPECT_EQ(Make(k5, CMD_SKIP, peer.Get())->Send(), LINK_E_NO_HEADER);
  EXPECT_EQ(Make(k5, CMD_ACK, nullptr)->Send(), E_INVALIDARG);          // no stream
  EXPECT_TRUE(peer->Writes().empty());
  // A name without a type still goes out.
  peer->Expect(Hex("23 88 0B 00 00 00 00 41 00 00 00 00 00 00 00 41 00"));
  EXPECT_EQ(Make(k5, CMD_DEL, peer.Get(), Hex("00 00 00 41 00 00 00 00 00 00 00"))->Send(), S_OK);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
}

// The limit is 4 s plus one second for each full 60 bytes of the whole packet. 53 data bytes make
// 59 and stay at 4 s, 54 make 60 and get 5 s; 65535 make 65541, which is 1092 full sixties and so
// 1096 s.
TEST(PacketSend, SendLimitFollowsTheSize) {
  struct Row {
    size_t data;  // DATA bytes: the packet is 6 more
    uint32_t limit_s;
  };
  const Row rows[] = {{13, 4}, {53, 4}, {54, 5}, {594, 14}, {65535, 1096}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.data);
    EXPECT_EQ(SendLimitS(r.data + 6), r.limit_s);
    FakeClockScope clock;
    auto peer = ScriptedPeer::Create();
    // Each write stays pending from here on, so Send can end only through its own time limit.
    peer->StallWrites();
    std::vector<uint8_t> bytes(r.data, 0x11);
    auto data = Make(MainModel(), CMD_DATA, peer.Get(), bytes);
    EXPECT_EQ(data->Send(), LINK_E_WRITE_TIMEOUT);
    EXPECT_GT(clock.clock.ElapsedMs(), r.limit_s * 1000u);
    EXPECT_LE(clock.clock.ElapsedMs(), r.limit_s * 1000u + 2);
  }
}

// The main model tells a foreign machine from an unknown command, while the second model answers
// E_FAIL to both. RDY and DEL are each known to one model only.
TEST(PacketFactory, RefusesForeignMachinesAndUnknownCommands) {
  struct Row {
    const ModelProfile& profile;
    uint8_t machine;
    uint8_t command;
    HRESULT want;
  };
  const Row rows[] = {
      {MainModel(), 0x74, CMD_ACK, LINK_E_BAD_MACHINE},
      {MainModel(), 0x23, CMD_ACK, LINK_E_BAD_MACHINE},
      {MainModel(), 0x73, CMD_RDY, LINK_E_UNEXPECTED},
      {MainModel(), 0x73, 0x00, LINK_E_UNEXPECTED},
      {MainModel(), 0x73, 0xFF, LINK_E_UNEXPECTED},
      {MainModel(), 0x73, CMD_DEL, S_OK},
      {SecondModel(), 0x73, CMD_ACK, E_FAIL},
      {SecondModel(), 0x74, CMD_DEL, E_FAIL},
      {SecondModel(), 0x74, 0x00, E_FAIL},
      {SecondModel(), 0x74, CMD_RDY, S_OK},
  };
  for (const Row& r : rows) {
    // Starts with a packet already in place, so the check below proves that a refusal empties the
    // caller's pointer and does not leave the old packet there.
    std::unique_ptr<CLinkPacket> packet = std::make_unique<CHeaderPacket>(MainModel(), 0x73, CMD_ACK);
    EXPECT_EQ(CreatePacket(r.profile, r.machine, r.command, nullptr, packet), r.want)
        << r.profile.name << " " << int(r.machine) << " " << int(r.command);
    EXPECT_EQ(packet != nullptr, r.want == S_OK);
  }
  auto peer = ScriptedPeer::Create();
  std::unique_ptr<CLinkPacket> packet;
  ASSERT_EQ(CreatePacket(MainModel(), 0x73, CMD_DATA, peer.Get(), packet), S_OK);
  EXPECT_EQ(packet->GetStream(), peer.Get());
  EXPECT_NE(dynamic_cast<CDataPacket*>(packet.get()), nullptr);
  // Still the calculator's id: the machine byte is rewritten when the packet is sent, not when it
  // is made.
  EXPECT_EQ(packet->GetMachine(), 0x73);
  EXPECT_EQ(packet->GetCommand(), CMD_DATA);
  EXPECT_EQ(packet->GetTimeout(), 0u);
}

}  // namespace
}  // namespace qwlink
