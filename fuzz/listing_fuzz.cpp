// Listings as a calculator sends them: the directory (free memory, then one
// VAR per entry) and the application list (its parts), read by the
// transactions of either model (first byte: bit 0 the model, bit 1 the
// listing) from a stream holding the rest of the input. The stream fails at
// once when empty, so no time limit is ever waited out.
#include <memory>

#include "fuzz/fuzz_check.h"
#include "link/protocol/list_transactions.h"
#include "link/protocol/transaction_factory.h"
#include "link/vars/calc_var.h"
#include "platform/clock.h"
#include "testsupport/fake_seq_stream.h"
#include "testsupport/fake_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static platform::FakeClock clock({2026, 1, 1, 0, 0, 0});
  static platform::ScopedClock scoped(clock);
  const qwlink::ModelProfile& model = data[0] & 1 ? qwlink::SecondModel() : qwlink::MainModel();
  const bool apps = (data[0] & 2) != 0;
  auto stream = testsupport::FakeSeqStream::Create();
  stream->QueueRead(std::span(data + 1, size - 1));
  stream->SetReadStarvedResult(E_FAIL);
  std::unique_ptr<qwlink::CLinkTransaction> t;
  const int32_t kind = apps ? qwlink::KIND_APP_LIST : qwlink::KIND_DIRECTORY;
  if (FAILED(qwlink::CreateTransaction(model, model.calc_machine_id, kind, stream.Get(), t))) return 0;
  qwlink::CDirectory dir;
  if (!apps) static_cast<qwlink::CDirectoryTransaction&>(*t).SetDirectory(&dir);
  const HRESULT hr = t->Execute();
  if (!apps) {
    static_cast<qwlink::CDirectoryTransaction&>(*t).SetDirectory(nullptr);
    for (const auto& e : dir.entries) FUZZ_CHECK(e != nullptr);
  } else if (FAILED(hr)) {
    FUZZ_CHECK(static_cast<qwlink::CAppListTransaction&>(*t).Entries().empty());
  }
  return 0;
}
