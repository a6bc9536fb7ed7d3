// Listings and flash images against the behavioural calculator: the
// directory shows what was sent, an application's blocks arrive whole, a
// certificate's bytes arrive behind its header, and the application list is
// decoded from the calculator's bytes.
#include <gtest/gtest.h>

#include "link/common/link_errors.h"
#include "link/files/intel_hex.h"
#include "link/protocol/image_transactions.h"
#include "link/protocol/list_transactions.h"
#include "link/protocol/tests/fake_calculator.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/protocol/tests/make_kind.h"
#include "link/vars/flash_vars.h"
#include "link/vars/number_vars.h"
#include "link/vars/text_vars.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using namespace qwlink::testing;
using Bytes = std::vector<uint8_t>;

// The variable is only lent: it stays the caller's, and the transaction lets go of it before
// returning, whether or not the sending succeeded.
HRESULT Send(int32_t kind, ISeqStream* stream, CCalcVar& v) {
  auto t = MakeKind<CStepMachineTransaction>(kind, stream);
  t->SetVariable(CLinkTransaction::Lend(v));
  const HRESULT hr = t->Execute();
  t->SetVariable(nullptr);
  return hr;
}

TEST(ListingRoundTrip, TheDirectoryShowsWhatWasSent) {
  FakeClockScope clock;
  auto calc = FakeCalculator::Create();
  // 70000 is 0x011170; a reader that took just the low two bytes would report 4464.
  calc->free_bytes = 70000;  // more than 16 bits: the value's third byte counts
  CRealVar real(MainModel());
  ASSERT_EQ(real.Init("B", 2), S_OK);
  CProgramVar program(MainModel());
  ASSERT_EQ(program.InitText("PRG", "Disp 1"), S_OK);
  // Both transfers and the listing use the same calculator object, which keeps what it receives
  // from one transaction to the next.
  ASSERT_EQ(Send(KIND_SEND_VAR, calc.Get(), real), S_OK);
  ASSERT_EQ(Send(KIND_SEND_VAR, calc.Get(), program), S_OK);

  auto t = MakeKind<CDirectoryTransaction>(KIND_DIRECTORY, calc.Get());
  CDirectory dir;
  t->SetDirectory(&dir);
  ASSERT_EQ(t->Execute(), S_OK);
  EXPECT_EQ(dir.freeMemory, calc->free_bytes);
  std::vector<std::string> names;
  for (const auto& v : dir.entries) names.push_back(v->GetNameText());
  EXPECT_EQ(names, (std::vector<std::string>{"B", "PRG"}));  // the calculator lists by type
}

TEST(ListingRoundTrip, AnApplicationAndACertificateArriveWhole) {
  FakeClockScope clock;
  auto calc = FakeCalculator::Create();
  // 300 bytes are two blocks of 128 and 44 bytes of a third, which leaves 84 bytes to fill.
  Bytes image(300);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 11 + 7);
  Bytes file = MakeFlashHeader("APP", {2026, 12, 17, 10, 0, 0}, 0x73, uint32_t(image.size()));
  file[11] = 0;  // a flat image
  file.insert(file.end(), image.begin(), image.end());
  CFlashAppVar app(MainModel());
  ASSERT_EQ(app.LoadImageBytes(file), S_OK);
  ASSERT_EQ(Send(KIND_SEND_FLASH, calc.Get(), app), S_OK);
  EXPECT_EQ(calc->flash_images, 1);
  Bytes landed;
  // The blocks are joined in the order the calculator's container gives them, and the comparison
  // with the image holds only if that is the order of the image.
  for (const auto& [address, block] : calc->flash) landed.insert(landed.end(), block.begin(), block.end());
  ASSERT_EQ(landed.size(), 384u);  // three blocks, the last filled with FF
  EXPECT_EQ(Bytes(landed.begin(), landed.begin() + 300), image);
  EXPECT_EQ(Bytes(landed.begin() + 300, landed.end()), Bytes(84, 0xFF));

  Bytes cert_file(78 + 500);
  for (size_t i = 0; i < cert_file.size(); ++i) cert_file[i] = uint8_t(i * 3);
  CCertificateVar cert(MainModel());
  ASSERT_EQ(cert.LoadImageBytes(cert_file), S_OK);
  ASSERT_EQ(Send(KIND_SEND_CERT, calc.Get(), cert), S_OK);
  // The 500 bytes behind the 78-byte header take two blocks of 232 and 36 bytes of a third. The
  // calculator stores whole blocks, so 696 bytes arrive, and the next check compares the first
  // 500.
  ASSERT_EQ(calc->certificate.size(), 3u * 232);
  EXPECT_EQ(Bytes(calc->certificate.begin(), calc->certificate.begin() + 500), Bytes(cert_file.begin() + 78, cert_file.end()));
}

TEST(ListingRoundTrip, TheApplicationListIsDecoded) {
  FakeClockScope clock;
  auto calc = FakeCalculator::Create();
  auto list = MakeKind<CAppListTransaction>(KIND_APP_LIST, calc.Get());
  EXPECT_EQ(list->Execute(), LINK_E_SKIP);  // reason 1: none
  EXPECT_TRUE(list->Entries().empty());
  calc->app_list = Hex(
      "80 0F 00 00 00 20 80 12 01 04 80 21 02 80 31 05 80 48 54 45 53 54 41 50 50 31 03 22 09 02 01 00"
      " 80 0F 00 00 00 10 80 21 07 80 43 41 42 43 FF");
  // The same transaction object runs a second time, so Execute has to start over with a new
  // request and must not carry over the refusal of the first run.
  ASSERT_EQ(list->Execute(), S_OK);
  // The second application's bytes are fewer than the first's, and the numbers they do not supply
  // are expected as 0.
  EXPECT_EQ(list->Entries(), (std::vector<AppRecord>{{256, 260, 2, 5, "TESTAPP1"}, {0, 0, 7, 0, "ABC"}}));
}

}  // namespace
}  // namespace qwlink
