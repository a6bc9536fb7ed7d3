// The listings and the flash image end to end against our firmware: the
// directory lists what was sent; an application of our own, padded and
// signed by the build tools, is sent as a flash image, lands in free flash
// pages (erasing a sector of leftovers where needed), shows in the
// application list, survives a state save and load, replaces an older copy
// of itself and comes back block by block; a certificate goes to the
// certificate page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/common/link_errors.h"
#include "link/files/intel_hex.h"
#include "link/protocol/list_transactions.h"
#include "link/protocol/tests/firmware_link.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/vars/flash_vars.h"
#include "link/vars/number_vars.h"
#include "link/vars/text_vars.h"
#include "tools/appseal/appseal_run.h"
#include "tools/appseal/bignum.h"
#include "tools/padhex/padhex.h"
#include "testsupport/result_check.h"

namespace qwlink {
namespace {

using Bytes = std::vector<uint8_t>;

class FlashLink : public testing::FirmwareLink {
 protected:
  CDirectory Directory() {
    std::unique_ptr<CLinkTransaction> t;
    EXPECT_EQ(CreateTransaction(MainModel(), 0x73, KIND_DIRECTORY, stream_.Get(), t), S_OK);
    CDirectory dir;
    if (!t) return dir;
    auto* d = static_cast<CDirectoryTransaction*>(t.get());
    d->SetDirectory(&dir);
    EXPECT_EQ(d->Execute(), S_OK);
    d->SetDirectory(nullptr);
    return dir;
  }
  HRESULT AppList(std::vector<AppRecord>& out) {
    std::unique_ptr<CLinkTransaction> t;
    const HRESULT hr = RunKind(KIND_APP_LIST, nullptr, &t);
    out = t ? static_cast<CAppListTransaction*>(t.get())->Entries() : std::vector<AppRecord>{};
    return hr;
  }
  uint8_t Flash(uint32_t page, uint32_t offset) { return sim_->m_flash.Peek(page * 0x4000 + offset); }
};

Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A throw-away signing key (n, p, q) in the key file's line form.
std::string KeyText() {
  auto line = [](std::string_view hex) {
    std::vector<uint8_t> lsb_first;
    for (size_t end = hex.size(); end > 0;) {
      const size_t begin = end >= 2 ? end - 2 : 0;
      lsb_first.push_back(uint8_t(std::stoul(std::string(hex.substr(begin, end - begin)), nullptr, 16)));
      end = begin;
    }
    return appseal::BigToHex(appseal::BigNum::FromDigits(lsb_first)) + "\n";
  };
  return line("8F201A1537EFA4DF679C0CF20FE25DC71528A7D10E070CA7DDA851D47E6D02ED") +
         line("FD2BAF822A317C616321511B8DB443") + line("90B9946E2144C7CDEB79DB8BFAC04D110F");
}

// The demo application as the tools leave it: Intel HEX of page 0, padded by
// Padhex, signed by Appseal with the signature behind the image as field
// 02 0D (count byte, signature), then wrapped in the application file.
Bytes SignedDemoApp(const std::filesystem::path& dir, Bytes* page_image) {
  const Bytes code = ReadAll(QW_DEMO_APP_BIN);
  EXPECT_GT(code.size(), 40u);
  std::string hex = ":020000020000FC\n";
  for (size_t at = 0; at < code.size(); at += 16)
    hex += HexRecord(0, uint16_t(0x4000 + at),
                     std::span<const uint8_t>(code.data() + at, std::min<size_t>(16, code.size() - at))) + "\n";
  hex += ":00000001FF\n";
  padhex::PadResult padded;
  EXPECT_TRUE(padhex::PadHexText(std::span(reinterpret_cast<const uint8_t*>(hex.data()), hex.size()), padded).ok());

  const auto hex_path = dir / "demo.hex", key_path = dir / "demo.key", sig_path = dir / "demo.sig";
  std::ofstream(hex_path, std::ios::binary) << padded.text;
  std::ofstream(key_path, std::ios::binary) << KeyText();
  std::ostringstream out, err;
  const std::vector<std::string> args = {key_path.string(), hex_path.string(), sig_path.string()};
  EXPECT_EQ(appseal::RunAppseal(args, out, err, {(dir / "testing.txt").string()}), 0) << err.str();
  const Bytes sig = ReadAll(sig_path);
  EXPECT_FALSE(sig.empty());

  padhex::HexImage image;
  EXPECT_TRUE(image.pages.AllocatePages());
  EXPECT_TRUE(
      padhex::ReadHexFile(std::span(reinterpret_cast<const uint8_t*>(padded.text.data()), padded.text.size()), image)
          .ok());
  uint32_t at = image.end() + 1;
  for (uint8_t b : Bytes{0x02, 0x0D, uint8_t(sig.size())}) image.pages.at(0, at++) = b;
  for (uint8_t b : sig) image.pages.at(0, at++) = b;
  image.end_offset = uint16_t(at - 1);
  const std::string text = padhex::WriteHexFile(image);
  // The image's bytes; the rest of the page goes out as the file reader fills it.
  if (page_image) {
    page_image->resize(at);
    for (uint32_t i = 0; i < at; ++i) (*page_image)[i] = image.pages.at(0, i);
  }
  Bytes file = MakeFlashHeader("QWDEMO", {2026, 12, 17, 10, 0, 0}, 0x73, uint32_t(text.size()));
  file.insert(file.end(), text.begin(), text.end());
  return file;
}

TEST_P(FlashLink, TheDirectoryListsWhatWasSent) {
  CRealVar real(MainModel());
  ASSERT_EQ(real.Init("A", 1.5), S_OK);
  CRealListVar list(MainModel());
  ASSERT_EQ(list.Init("L2", std::vector<double>{1, 2, 3}), S_OK);
  CProgramVar program(MainModel());
  ASSERT_EQ(program.InitText("HELLO", "Disp \"HI\""), S_OK);
  const CDirectory empty = Directory();
  EXPECT_TRUE(empty.entries.empty());
  for (CCalcVar* v : std::initializer_list<CCalcVar*>{&real, &list, &program}) ASSERT_EQ(RunKind(KIND_SEND_VAR, v), S_OK);

  const CDirectory dir = Directory();
  ASSERT_EQ(dir.entries.size(), 3u);
  const CCalcVar* sent[] = {&real, &list, &program};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(sent[i]->GetNameText());
    EXPECT_EQ(dir.entries[i]->GetNameText(), sent[i]->GetNameText());
    const auto a = dir.entries[i]->GetEntryHeader(), b = sent[i]->GetEntryHeader();
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 3), Bytes(b.begin(), b.begin() + 3));  // size and type
  }
  const uint32_t used = real.GetEntryDataLength() + list.GetEntryDataLength() + program.GetEntryDataLength();
  EXPECT_LT(dir.freeMemory + used, empty.freeMemory);
  EXPECT_GT(dir.freeMemory + used + 3 * 20, empty.freeMemory);  // the table entries
}

TEST_P(FlashLink, ASignedApplicationLandsInFlashAndIsListedAfterAStateLoad) {
  const auto dir = std::filesystem::temp_directory_path() / ("qw_flash_e2e_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Bytes page;
  const Bytes file = SignedDemoApp(dir, &page);
  std::filesystem::remove_all(dir);

  std::vector<AppRecord> apps;
  EXPECT_EQ(AppList(apps), LINK_E_SKIP);  // none yet: the firmware's own reason
  EXPECT_TRUE(apps.empty());

  CFlashAppVar app(MainModel());
  ASSERT_EQ(app.LoadImageBytes(file), S_OK);
  ASSERT_EQ(RunKind(KIND_SEND_FLASH, &app), S_OK);
  const uint32_t kFirstAppPage = sim::FindModel(GetParam())->appFirst;  // the area fills downward from here
  ASSERT_GT(page.size(), 64u);
  for (uint32_t i = 0; i < page.size(); ++i)
    if (Flash(kFirstAppPage, i) != page[i])
      FAIL() << "flash differs at " << i << ": " << int(Flash(kFirstAppPage, i)) << " for " << int(page[i]);
  EXPECT_EQ(Flash(kFirstAppPage - 1, 0), 0xFF);

  const AppRecord demo{0x12345678, 260, 1, 2, "QWDEMO"};
  ASSERT_EQ(AppList(apps), S_OK);
  EXPECT_EQ(apps, std::vector<AppRecord>{demo});

  const std::vector<uint8_t> state = sim_->SaveState();
  auto again = simtest::MachineWithFirmware(GetParam());
  ASSERT_TRUE(again);
  ASSERT_TRUE(testsupport::Succeeded(again->LoadState(state)));
  again->m_cpu.m_bHaltFast = 1;
  Attach(std::move(again));
  ASSERT_EQ(AppList(apps), S_OK);
  EXPECT_EQ(apps, std::vector<AppRecord>{demo});
  EXPECT_EQ(Flash(kFirstAppPage, 0), 0x80);

  // A second copy goes to the next free page and replaces the first, whose
  // header's first byte is cleared: one is listed.
  CFlashAppVar copy(MainModel());
  ASSERT_EQ(copy.LoadImageBytes(file), S_OK);
  ASSERT_EQ(RunKind(KIND_SEND_FLASH, &copy), S_OK);
  EXPECT_EQ(Flash(kFirstAppPage - 1, 0), 0x80);
  EXPECT_EQ(Flash(kFirstAppPage, 0), 0x00);
  ASSERT_EQ(AppList(apps), S_OK);
  EXPECT_EQ(apps, std::vector<AppRecord>{demo});

  // Leftovers on the next page (a transfer broken off) make the firmware
  // erase that page's sector, which holds no application, before programming.
  const uint32_t next = kFirstAppPage - 2, same_sector = next - 2;
  sim_->m_flash.WriteRaw(next * 0x4000 + 0x2000, 0x5A);
  sim_->m_flash.WriteRaw(same_sector * 0x4000 + 0x100, 0x00);
  CFlashAppVar third(MainModel());
  ASSERT_EQ(third.LoadImageBytes(file), S_OK);
  ASSERT_EQ(RunKind(KIND_SEND_FLASH, &third), S_OK);
  EXPECT_EQ(Flash(same_sector, 0x100), 0xFF);
  EXPECT_EQ(Flash(next, 0), 0x80);
  EXPECT_EQ(Flash(kFirstAppPage - 1, 0), 0x00);
  ASSERT_EQ(AppList(apps), S_OK);
  EXPECT_EQ(apps, std::vector<AppRecord>{demo});
}

TEST_P(FlashLink, AnApplicationComesBackBlockByBlockAsTheFlashHoldsIt) {
  testing::FakeClockScope clock;  // the transaction rests 5 s after an application
  const auto dir = std::filesystem::temp_directory_path() / ("qw_flash_get_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Bytes file = SignedDemoApp(dir, nullptr);
  std::filesystem::remove_all(dir);
  CFlashAppVar app(MainModel());
  ASSERT_EQ(app.LoadImageBytes(file), S_OK);
  ASSERT_EQ(RunKind(KIND_SEND_FLASH, &app), S_OK);

  CFlashAppVar request(MainModel());
  ASSERT_EQ(request.Init("QWDEMO"), S_OK);
  ASSERT_EQ(RunKind(KIND_GET_VAR, &request), S_OK);
  HexPageTable sent, got;
  ASSERT_EQ(ReadHexImageBytes(file, kHexApplication, nullptr, sent, nullptr), 0);
  const std::span<const uint8_t> back = request.GetData();
  ASSERT_EQ(ReadHexImageBytes(back, kHexApplication, nullptr, got, nullptr), 0);
  ASSERT_EQ(got.Count(), 1u);
  ASSERT_TRUE(sent.pages[0] && got.pages[0]);
  EXPECT_TRUE(*sent.pages[0] == *got.pages[0]) << "the page came back as it went in";

  CFlashAppVar missing(MainModel());
  ASSERT_EQ(missing.Init("NOSUCH"), S_OK);
  EXPECT_TRUE(FAILED(RunKind(KIND_GET_VAR, &missing)));
}

TEST_P(FlashLink, ACertificateGoesToTheCertificatePageAndTheLinkGoesOn) {
  testing::FakeClockScope clock;  // the transaction rests 35 s after the certificate
  Bytes file(78 + 300, 0x5A);
  CCertificateVar cert(MainModel());
  ASSERT_EQ(cert.LoadImageBytes(file), S_OK);
  EXPECT_EQ(RunKind(KIND_SEND_CERT, &cert), S_OK);
  const uint32_t page = sim::FindModel(GetParam())->giltChip ? 126 : 30;
  EXPECT_EQ(Flash(page, 0), 0x5A);
  EXPECT_EQ(Flash(page, 299), 0x5A);
  EXPECT_EQ(Flash(page, 300), 0xFF);
  EXPECT_TRUE(Directory().entries.empty());
}

INSTANTIATE_TEST_SUITE_P(MainFamily, FlashLink, ::testing::Values("QWK5Plus", "QWK5pg"));

}  // namespace
}  // namespace qwlink
