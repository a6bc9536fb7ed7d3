// What comes off the wire: bodies, sums, refusals, foreign or unknown packets,
// lengths a peer declares beyond the packet's room, and the time limits.
#include <gtest/gtest.h>

#include "link/common/link_errors.h"
#include "link/protocol/packet.h"
#include "link/protocol/steps.h"
#include "link/protocol/tests/scripted_peer.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using testing::FakeClockScope;
using testing::Hex;
using testing::ScriptedPeer;
using testing::ToHex;

// One scripted receive. The wire bytes are queued whole, a receiver for `profile` runs once, and
// the row then says which result it gives, which packet it holds and where it stopped reading.
// `data` counts only in rows whose result is a success; rows that fail leave it empty and it is
// not compared.
struct ReceiveCase {
  const char* what;
  const ModelProfile& profile;
  const char* wire;       // what the calculator sends
  HRESULT result;
  // An int rather than a byte, so that -1 stays apart from each possible command value.
  int command;            // packet held afterwards; -1 none
  const char* data;       // its data afterwards (when the receive succeeded)
  const char* unread;     // bytes the receive must leave on the stream
};

// Sums are 16 bits over the data bytes, low byte first. In the plain VAR row 0A + 05 + 41 + 42
// gives 0x92, sent as 92 00; the RTS of 13 bytes adds a final 80, giving 0x112, sent as 12 01. The
// same length can be right for one model and refused for another: 13 VAR data bytes pass on the
// main model and fail on the second.
TEST(PacketReceive, Cases) {
  const ModelProfile& k5 = MainModel();
  const ModelProfile& k3 = SecondModel();
  const ReceiveCase cases[] = {
      {"ACK", k5, "73 56 00 00", S_OK, CMD_ACK, "00 00", ""},
      {"header-only keeps its length field and reads no more", k5, "73 09 05 00 AA", S_OK, CMD_CTS, "05 00", "AA"},
      {"EOT", k5, "73 92 00 00", S_OK, CMD_EOT, "00 00", ""},
      {"DATA", k5, "73 15 03 00 01 02 03 06 00", S_OK, CMD_DATA, "01 02 03", ""},
      {"DATA sum mismatch", k5, "73 15 03 00 01 02 03 07 00", LINK_E_CHECKSUM, CMD_DATA, "", ""},
      {"DATA with no data bytes", k5, "73 15 00 00 00 00", S_OK, CMD_DATA, "", ""},
      {"VAR", k5, "73 06 0D 00 0A 00 05 41 42 00 00 00 00 00 00 00 00 92 00", S_OK, CMD_VAR,
       "0A 00 05 41 42 00 00 00 00 00 00 00 00", ""},
      {"VAR of 11 data bytes", k5, "73 06 0B 00 0A 00 05 41 42 00 00 00 00 00 00 92 00 EE", S_OK, CMD_VAR,
       "0A 00 05 41 42 00 00 00 00 00 00", "EE"},
      {"VAR sum mismatch", k5, "73 06 0B 00 0A 00 05 41 42 00 00 00 00 00 00 93 00", LINK_E_CHECKSUM, CMD_VAR, "",
       ""},
      {"empty VAR reads nothing more", k5, "73 06 00 00 AA BB", S_OK, CMD_VAR, "", "AA BB"},
      // Lengths beyond the packet's room are refused before anything is read.
      {"VAR announcing 14", k5, "73 06 0E 00 AA BB", LINK_E_NO_DATA, CMD_VAR, "", "AA BB"},
      {"VAR announcing 0x010D", k5, "73 06 0D 01 AA BB", LINK_E_NO_DATA, CMD_VAR, "", "AA BB"},
      {"K3 VAR announcing 13", k3, "74 06 0D 00 AA", LINK_E_NO_DATA, CMD_VAR, "", "AA"},
      {"K3 VAR", k3, "74 06 0B 00 0A 00 05 41 42 00 00 00 00 00 00 92 00", S_OK, CMD_VAR,
       "0A 00 05 41 42 00 00 00 00 00 00", ""},
      {"RTS", k5, "73 C9 0B 00 0A 00 05 41 42 00 00 00 00 00 00 92 00", S_OK, CMD_RTS,
       "0A 00 05 41 42 00 00 00 00 00 00", ""},
      {"RTS of 13 data bytes", k5, "73 C9 0D 00 0A 00 05 41 42 00 00 00 00 00 00 00 80 12 01", S_OK, CMD_RTS,
       "0A 00 05 41 42 00 00 00 00 00 00 00 80", ""},
      {"RTS announcing 20", k5, "73 C9 14 00 AA", LINK_E_NO_DATA, CMD_RTS, "", "AA"},
      {"REQ", k5, "73 A2 0B 00 00 00 05 41 42 00 00 00 00 00 00 88 00", S_OK, CMD_REQ,
       "00 00 05 41 42 00 00 00 00 00 00", ""},
      {"REQ announcing 12", k5, "73 A2 0C 00 AA", LINK_E_NO_DATA, CMD_REQ, "", "AA"},
      {"DEL announcing 300", k5, "73 88 2C 01 AA", LINK_E_NO_DATA, CMD_DEL, "", "AA"},
      {"foreign machine", k5, "74 56 00 00", LINK_E_BAD_MACHINE, -1, "", ""},
      {"host's own id", k5, "23 56 00 00", LINK_E_BAD_MACHINE, -1, "", ""},
      {"unknown command", k5, "73 68 00 00", LINK_E_UNEXPECTED, -1, "", ""},
      {"K3 unknown command", k3, "74 88 0B 00", E_FAIL, -1, "", ""},
      {"K3 RDY", k3, "74 68 00 00", S_OK, CMD_RDY, "00 00", ""},
  };
  // Each row gets its own clock, peer and receiver, so neither time nor leftover bytes pass from
  // one row to the next.
  for (const ReceiveCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClockScope clock;
    auto peer = ScriptedPeer::Create();
    // A single reply serves header and body: the peer hands out only as many bytes as a read asks
    // for and keeps the rest for the next one.
    peer->Reply(Hex(c.wire));
    CPacketReceiver receiver(c.profile, peer.Get());
    EXPECT_EQ(receiver.Execute(), c.result);
    const CLinkPacket* packet = receiver.GetPacket();
    // Both sides are bools. A length refused with LINK_E_NO_DATA still leaves the packet in the
    // receiver, while a foreign machine or unknown command leaves none, because no packet was made
    // for it.
    ASSERT_EQ(packet != nullptr, c.command >= 0);
    if (packet) {
      EXPECT_EQ(packet->GetCommand(), c.command);
      if (SUCCEEDED(c.result)) {
        const auto data = packet->Data();
        EXPECT_EQ(ToHex({data.begin(), data.end()}), ToHex(Hex(c.data)));
      }
    }
    // Reads back exactly the bytes the receiver should have left. Had it taken one too many, this
    // read would run dry and return E_PENDING. For 73 09 05 00 AA the receiver must stop after
    // four bytes, although the length field says 5, and leave AA. The empty case is skipped
    // because an empty vector may give a null pointer, which Read answers with E_INVALIDARG.
    std::vector<uint8_t> rest(Hex(c.unread).size());
    if (!rest.empty()) {
      int32_t done = 0;
      EXPECT_EQ(peer->Read(rest.data(), int32_t(rest.size()), &done), S_OK);
      EXPECT_EQ(ToHex(rest), ToHex(Hex(c.unread)));
    }
    // Catches the opposite error: a reply with bytes still in it counts as unused, so a receiver
    // that stops too early fails here.
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
}

// The data adds up to 0x30 but the sum sent is 0. The packet must stay available after the failure
// and hold the sum as it arrived, not one worked out from the data.
TEST(PacketReceive, SumMismatchKeepsTheBytesReceived) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Reply(Hex("73 15 02 00 10 20 00 00"));
  CPacketReceiver receiver(MainModel(), peer.Get());
  EXPECT_EQ(receiver.Execute(), LINK_E_CHECKSUM);
  EXPECT_EQ(ToHex(receiver.GetPacket()->GetBuffer()), "73 15 02 00 10 20 00 00");
}

// A refusal is reported as an error code chosen from its reason byte, and the packet itself stays
// readable. The sum is judged first: the last row carries reason 8 with a wrong sum and gives
// LINK_E_CHECKSUM.
TEST(PacketReceive, SkipReasons) {
  struct Row {
    const char* wire;
    HRESULT result;
  };
  // The reason is the first data byte except in the 11-byte form, which is 4 header, 5 data and 2
  // sum bytes. There 06 00 04 00 00 means reason 4, which has no code of its own, and 04 00 06 00
  // 00 means reason 6. With three data bytes, 06 00 04 is reason 6 again.
  const Row rows[] = {
      {"73 36 01 00 08 08 00", LINK_E_SKIP_REASON_8},
      {"73 36 01 00 02 02 00", LINK_E_SKIP_REASON_2},
      {"73 36 01 00 63 63 00", LINK_E_SKIP_REASON_99},
      {"73 36 01 00 04 04 00", LINK_E_SKIP},  // unlisted reasons
      {"73 36 01 00 01 01 00", LINK_E_SKIP},
      {"73 36 01 00 FF FF 00", LINK_E_SKIP},
      {"73 36 01 00 00 00 00", LINK_E_SKIP},
      // An 11-byte refusal carries its reason in the third data byte.
      {"73 36 05 00 06 00 04 00 00 0A 00", LINK_E_SKIP},
      {"73 36 05 00 04 00 06 00 00 0A 00", LINK_E_SKIP_REASON_6},
      {"73 36 03 00 06 00 04 0A 00", LINK_E_SKIP_REASON_6},
      // No reason byte at all.
      {"73 36 00 00 00 00", LINK_E_SKIP},
      {"73 36 01 00 08 09 00", LINK_E_CHECKSUM},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.wire);
    FakeClockScope clock;
    auto peer = ScriptedPeer::Create();
    peer->Reply(Hex(r.wire));
    CPacketReceiver receiver(MainModel(), peer.Get());
    EXPECT_EQ(receiver.Execute(), r.result);
    // Stops the test here, since the next line uses the pointer.
    ASSERT_NE(receiver.GetPacket(), nullptr);
    EXPECT_EQ(receiver.GetPacket()->GetCommand(), CMD_SKIP);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
}

// The peer ends the read with S_OK but a count below what was asked. A receiver that looked only
// at the HRESULT would go on with bytes that never came, so the count must decide, in the header
// as well as in each kind of body.
TEST(PacketReceive, ShortReadsAreTimeOutsNotSuccess) {
  struct Row {
    const char* what;
    // Exactly the four header bytes, so that the header read uses up this item and the short read
    // meets the body. The first row leaves it empty to hit the header itself.
    std::vector<uint8_t> before;  // delivered normally
    std::vector<uint8_t> short_read;
  };
  const Row rows[] = {
      {"in the header", {}, Hex("73 56")},
      {"in a DATA body", Hex("73 15 03 00"), Hex("01 02")},
      {"in a VAR body", Hex("73 06 0B 00"), Hex("0A 00 05")},
      {"in a SKIP body", Hex("73 36 01 00"), Hex("08")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FakeClockScope clock;
    auto peer = ScriptedPeer::Create();
    if (!r.before.empty()) peer->Reply(r.before);
    peer->ShortRead(r.short_read);
    CPacketReceiver receiver(MainModel(), peer.Get());
    EXPECT_EQ(receiver.Execute(), LINK_E_READ_TIMEOUT);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
}

// The packet gets its header directly, without a receiver, so the time measured is the body's
// alone. The SKIP and DATA limits fit 5 s plus one second for each full 40 data bytes: 400 gives 5
// + 10 = 15. DATA stops growing at 135 s on the main model, where 6000 bytes would otherwise give
// 155, and at 30 s on the second. SKIP of 60000 reaches 5 + 1500 = 1505.
TEST(PacketReceive, BodyTimeLimits) {
  struct Row {
    const char* what;
    const ModelProfile& profile;
    uint32_t header;
    uint32_t limit_s;
  };
  const ModelProfile& k5 = MainModel();
  const ModelProfile& k3 = SecondModel();
  const Row rows[] = {
      {"VAR", k5, PackHeader(0x73, CMD_VAR, 13), 2},
      {"REQ", k5, PackHeader(0x73, CMD_REQ, 11), 2},
      {"DEL", k5, PackHeader(0x73, CMD_DEL, 11), 2},
      {"RTS", k5, PackHeader(0x73, CMD_RTS, 11), 5},
      {"SKIP of 1", k5, PackHeader(0x73, CMD_SKIP, 1), 5},
      {"SKIP of 400", k5, PackHeader(0x73, CMD_SKIP, 400), 15},
      {"SKIP of 60000: no cap", k5, PackHeader(0x73, CMD_SKIP, 60000), 1505},
      {"DATA of 1", k5, PackHeader(0x73, CMD_DATA, 1), 5},
      {"DATA of 5000", k5, PackHeader(0x73, CMD_DATA, 5000), 130},
      {"DATA of 6000", k5, PackHeader(0x73, CMD_DATA, 6000), 135},
      {"DATA of 65535", k5, PackHeader(0x73, CMD_DATA, 65535), 135},
      {"K3 DATA of 5000", k3, PackHeader(0x74, CMD_DATA, 5000), 30},
      {"K3 DATA of 600", k3, PackHeader(0x74, CMD_DATA, 600), 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FakeClockScope clock;
    auto peer = ScriptedPeer::Create();  // silent: the body never comes
    std::unique_ptr<CLinkPacket> packet;
    ASSERT_EQ(CreatePacket(r.profile, HeaderMachine(r.header), HeaderCommand(r.header), peer.Get(), packet), S_OK);
    EXPECT_EQ(packet->Receive(r.header), LINK_E_READ_TIMEOUT);
    // The limit must have passed in full, and the wait must end within 2 ms after it. A 2 s row
    // therefore ends above 2000 and by 2002 ms, which also catches a limit that is off by one
    // second.
    EXPECT_GT(clock.clock.ElapsedMs(), r.limit_s * 1000u);
    EXPECT_LE(clock.clock.ElapsedMs(), r.limit_s * 1000u + 2);
  }
}

// The counterpart of the 130 s limit for 5000 bytes: a body that comes after 129 s is still
// accepted.
TEST(PacketReceive, SlowBodyWithinItsLimitArrives) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  std::vector<uint8_t> body(5000, 0x01);
  // 5000 bytes of 01 add up to 5000, or 0x1388, so the sum bytes 88 13 match the length field in
  // the header below.
  body.push_back(5000 & 0xFF);
  body.push_back(5000 >> 8);
  peer->Reply(Hex("73 15 88 13"));
  // The delay runs from the first read that looks for this item, so it starts once the header has
  // been taken and falls wholly within the body's limit.
  peer->Reply(body, 129000);
  CPacketReceiver receiver(MainModel(), peer.Get());
  EXPECT_EQ(receiver.Execute(), S_OK);
  EXPECT_EQ(receiver.GetPacket()->GetDataLength(), 5000u);
}

// A silent line ends the header wait just after 2 s and leaves no packet. The same receiver must
// then be usable again.
TEST(PacketReceive, HeaderWaitsTwoSeconds) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  CPacketReceiver receiver(MainModel(), peer.Get());
  EXPECT_EQ(receiver.Execute(), LINK_E_READ_TIMEOUT);
  EXPECT_GT(clock.clock.ElapsedMs(), 2000u);
  EXPECT_LE(clock.clock.ElapsedMs(), 2002u);
  EXPECT_EQ(receiver.GetPacket(), nullptr);

  // The clock already stands past 2 s here and the answer takes 1.9 s more. This passes only if
  // each Execute starts a new limit of its own.
  peer->Reply(Hex("73 56 00 00"), 1900);
  EXPECT_EQ(receiver.Execute(), S_OK);
}

// An error from the stream in mid-body reaches the caller as it is, not turned into a timeout or a
// checksum error.
TEST(PacketReceive, StreamFailuresPassUnchanged) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Reply(Hex("73 15 03 00"));
  peer->FailRead(E_ACCESSDENIED);
  CPacketReceiver receiver(MainModel(), peer.Get());
  EXPECT_EQ(receiver.Execute(), E_ACCESSDENIED);
  CPacketReceiver no_stream(MainModel(), nullptr);
  EXPECT_EQ(no_stream.Execute(), E_INVALIDARG);
  // An ACK has no body to read, yet without a stream the header is refused all the same.
  EXPECT_EQ(no_stream.OnHeader(PackHeader(0x73, CMD_ACK, 0)), E_INVALIDARG);
}

}  // namespace
}  // namespace qwlink
