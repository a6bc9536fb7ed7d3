// Packets as a calculator (or anything at the other end of a cable) sends
// them: the receiving end reads header after header from a stream holding
// the input, for either model (first byte), until the stream runs dry or a
// packet is refused. The stream fails at once when empty, so no time limit
// is ever waited out.
#include <memory>

#include "fuzz/fuzz_check.h"
#include "link/protocol/steps.h"
#include "platform/clock.h"
#include "testsupport/fake_seq_stream.h"
#include "testsupport/fake_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static platform::FakeClock clock({2026, 1, 1, 0, 0, 0});
  static platform::ScopedClock scoped(clock);
  const qwlink::ModelProfile& model = data[0] & 1 ? qwlink::SecondModel() : qwlink::MainModel();
  auto stream = testsupport::FakeSeqStream::Create();
  stream->QueueRead(std::span(data + 1, size - 1));
  stream->SetReadStarvedResult(E_FAIL);
  std::unique_ptr<qwlink::CLinkStep> receiver;
  if (FAILED(qwlink::CreateEndpoint(model, qwlink::ENDPOINT_RECEIVER, stream.Get(), receiver))) return 0;
  for (int i = 0; i < 64; ++i) {
    if (FAILED(receiver->Execute())) break;
  }
  return 0;
}
