/*
 * Exercises the in-memory stream through the calls its users make: whole transfers, starved reads,
 * scripted steps, bad arguments, the write handler and a second thread. Most cases carry one count
 * variable from call to call, because the stream resumes at that offset while a transfer is open.
 * Expected counts and byte lists therefore check both the returned code and where each call left
 * off.
 */
#include <gtest/gtest.h>

#include <thread>

#include "testsupport/fake_seq_stream.h"

namespace {

using testsupport::FakeSeqStream;
using Bytes = std::vector<uint8_t>;

// Calls like a link module: repeat while E_PENDING, at most `tries` calls.
HRESULT ReadAll(ISeqStream& s, uint8_t* buf, int32_t cb, int32_t* got, int tries, int* calls) {
  *got = 0;
  HRESULT hr = E_PENDING;
  // The same count goes into each call, so partial progress adds up. The loop ends on success, on
  // a failure or when the tries run out, and *calls then holds the number of reads made.
  for (*calls = 0; *calls < tries && hr == E_PENDING; ++*calls) hr = s.Read(buf, cb, got);
  return hr;
}

TEST(FakeSeqStream, RecordsEachWriteTransferAndServesQueuedReads) {
  auto s = FakeSeqStream::Create();
  uint8_t packet[] = {0x23, 0x68, 0x00, 0x00};
  int32_t n = 99;
  EXPECT_EQ(s->Write(packet, 4, &n), S_OK);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(s->Writes(), (std::vector<Bytes>{{0x23, 0x68, 0x00, 0x00}}));

  s->QueueRead({0x73, 0x56, 0x00, 0x00, 0xAA});
  uint8_t buf[4] = {};
  // The value 1234 exceeds cb and would be rejected inside an open transfer; here it is reset
  // first.
  n = 1234;  // a new transfer starts from 0 whatever the caller left here
  EXPECT_EQ(s->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{0x73, 0x56, 0x00, 0x00}));
  EXPECT_EQ(s->UnreadBytes(), 1u);
}

TEST(FakeSeqStream, PendsWhenStarvedAndFinishesWhenBytesArrive) {
  auto s = FakeSeqStream::Create();
  s->QueueRead({1, 2});
  uint8_t buf[4] = {};
  int32_t n = 0;
  EXPECT_EQ(s->Read(buf, 4, &n), E_PENDING);
  EXPECT_EQ(n, 2);
  // The queue is empty now, so this call moves nothing, and the 2 bytes already delivered stay
  // counted.
  EXPECT_EQ(s->Read(buf, 4, &n), E_PENDING);
  EXPECT_EQ(n, 2);
  s->QueueRead({3, 4});
  EXPECT_EQ(s->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{1, 2, 3, 4}));

  // The four-byte transfer has finished, so the next Read opens a new one, finds no bytes and ends
  // with the chosen failure instead of pending.
  s->SetReadStarvedResult(E_FAIL);
  EXPECT_EQ(s->Read(buf, 1, &n), E_FAIL);
}

TEST(FakeSeqStream, ScriptedStepsPendLimitAndFailPerCall) {
  auto s = FakeSeqStream::Create();
  // The steps are used in order, one per call: two pending answers, then three of the five bytes,
  // then the failure.
  s->ScriptWrite(FakeSeqStream::Pending(2));
  s->ScriptWrite(FakeSeqStream::Limit(3));
  s->ScriptWrite(FakeSeqStream::Fail(MakeHr(0x8C010001u)));
  uint8_t data[] = {10, 11, 12, 13, 14};
  int32_t n = 0;
  EXPECT_EQ(s->Write(data, 5, &n), E_PENDING);
  EXPECT_EQ(s->Write(data, 5, &n), E_PENDING);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(s->Write(data, 5, &n), E_PENDING);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(s->Write(data, 5, &n), MakeHr(0x8C010001u));
  EXPECT_EQ(n, 3);  // a failure leaves the count alone
  // Only completed transfers are listed here, while the three bytes moved before the failure do
  // show in WrittenBytes.
  EXPECT_TRUE(s->Writes().empty());
  EXPECT_EQ(s->WrittenBytes(), (Bytes{10, 11, 12}));
  // The script is used up: the next write goes through whole.
  EXPECT_EQ(s->Write(data, 5, &n), S_OK);
  // The new transfer starts again at data[0], with no trace of the failed 10, 11, 12 in its
  // packet.
  EXPECT_EQ(s->Writes(), (std::vector<Bytes>{{10, 11, 12, 13, 14}}));
  EXPECT_EQ(s->WriteCalls(), 5);
}

TEST(FakeSeqStream, PendingForeverNeverCompletes) {
  auto s = FakeSeqStream::Create();
  s->QueueRead({1, 2, 3});
  // The step answers before any byte is moved, so the three queued bytes do not help and the count
  // stays 0.
  s->ScriptRead(FakeSeqStream::PendingForever());
  uint8_t buf[3];
  int32_t n = 0;
  int calls = 0;
  EXPECT_EQ(ReadAll(*s, buf, 3, &n, 1000, &calls), E_PENDING);
  EXPECT_EQ(calls, 1000);
  EXPECT_EQ(n, 0);
}

TEST(FakeSeqStream, ShortReadsAdvanceTheCallersCount) {
  auto s = FakeSeqStream::Create();
  s->QueueRead({1, 2, 3, 4, 5});
  s->ScriptRead(FakeSeqStream::Limit(2, /*times=*/-1));
  uint8_t buf[5] = {};
  int32_t n = 0;
  int calls = 0;
  EXPECT_EQ(ReadAll(*s, buf, 5, &n, 10, &calls), S_OK);
  // Five bytes at two per call go as 2, 2 and 1; the last call is capped by what remains.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{1, 2, 3, 4, 5}));
}

TEST(FakeSeqStream, ZeroLengthAndBadArguments) {
  auto s = FakeSeqStream::Create();
  uint8_t b = 0;
  int32_t n = 77;
  EXPECT_EQ(s->Write(&b, 0, &n), S_OK);
  // A zero-length write opens no transfer, so the count is not reset.
  EXPECT_EQ(n, 77);
  EXPECT_EQ(s->Read(nullptr, 1, &n), E_POINTER);
  EXPECT_EQ(s->Write(&b, 1, nullptr), E_POINTER);
  EXPECT_EQ(s->Read(&b, -1, &n), E_INVALIDARG);
}

TEST(FakeSeqStream, AnswersWritesThroughTheHandlerAndRecordsPortsAndCloses) {
  auto s = FakeSeqStream::Create();
  // The handler runs before Write returns, so the four reply bytes are already queued when the
  // test reads.
  s->OnWrite([](FakeSeqStream& self, std::span<const uint8_t> packet) {
    // An acknowledge for every packet: machine id, ACK, the packet's command.
    self.QueueRead({0x73, 0x56, packet[1], 0x00});
  });
  s->SetAdvisePortResult(E_ACCESSDENIED);
  EXPECT_EQ(s->AdvisePort("QWK5PlusSim.Link"), E_ACCESSDENIED);
  // Ports are recorded whatever the answer, including an empty name.
  EXPECT_EQ(s->AdvisePort(""), E_ACCESSDENIED);
  EXPECT_EQ(s->AdvisedPorts(), (std::vector<std::string>{"QWK5PlusSim.Link", ""}));

  uint8_t packet[] = {0x23, 0x2D, 0x00, 0x00};
  int32_t n = 0;
  ASSERT_EQ(s->Write(packet, 4, &n), S_OK);
  uint8_t ack[4];
  // The write left n at 4, but the read direction has its own open flag and starts from 0.
  ASSERT_EQ(s->Read(ack, 4, &n), S_OK);
  EXPECT_EQ(ack[2], 0x2D);
  EXPECT_EQ(s->Close(), S_OK);
  EXPECT_EQ(s->CloseCalls(), 1);
}

TEST(FakeSeqStream, ReadsWaitForBytesQueuedFromAnotherThread) {
  auto s = FakeSeqStream::Create();
  // Bytes arrive one at a time, so a read may pend with any part done. The loop must keep passing
  // the same n, or bytes already taken from the queue would be overwritten in buf.
  std::thread feeder([&] {
    for (uint8_t i = 0; i < 8; ++i) s->QueueRead({i});
  });
  uint8_t buf[8];
  int32_t n = 0;
  HRESULT hr;
  while ((hr = s->Read(buf, 8, &n)) == E_PENDING) std::this_thread::yield();
  feeder.join();
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(Bytes(buf, buf + 8), (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
