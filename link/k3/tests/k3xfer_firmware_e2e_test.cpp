// K3Xfer end to end: the QW-K3 link object against our QW-K3 firmware on the
// simulated machine, reached through the link server as a stream module
// reaches it.
#include <gtest/gtest.h>

#include "firmware/firmware_paths.h"
#include "link/common/link_errors.h"
#include "link/files/intel_hex.h"
#include "link/hostvar/link_var.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/vars/flash_vars.h"
#include "link/k3/k3_link_model.h"
#include "link/object/link_object.h"
#include "link/protocol/tests/firmware_link.h"

namespace qwlink {
namespace {

using platform::Bstr;
using platform::Variant;

// Runs the link against firmware on the simulated machine, so what comes back is what the firmware
// stored and not a scripted answer. The first test drives a link object over stream_ for
// variables, the listing and the screen. The second works one level lower, running flash
// transactions with RunKind and looking into the simulated flash through sim_. In both, later
// steps fetch or list what earlier ones sent, so their order matters.
class K3XferFirmware : public testing::FirmwareLink {};

TEST_P(K3XferFirmware, ProgramAndListGoInComeBackAndAreListed) {
  auto link = CLinkObject::Create(K3LinkModel());
  ASSERT_EQ(link->SetStream(stream_.Get()), S_OK);

  ComPtr<IVar> program = LinkVar::New();
  ASSERT_EQ(program->Create(Bstr("QWK3"), QW_Program, Bstr("HELLO"), Variant(Bstr("Disp \"HI\"")), 0, 0, 0), S_OK);
  ASSERT_EQ(link->SendVariable(program.Get()), S_OK);
  const double values[] = {1, 2.5, -3};
  ComPtr<IVar> list = LinkVar::New();
  ASSERT_EQ(list->Create(Bstr("QWK3"), QW_RealList, Bstr("L_2_"), Variant(platform::SafeArray::FromDoubles(values)),
                         3, 1, 0),
            S_OK);
  ASSERT_EQ(link->SendVariable(list.Get()), S_OK);

  // The request carries just a type and a name; whatever value it holds afterwards came from the
  // calculator.
  ComPtr<IVar> back = LinkVar::New();
  back->SetType(QW_Program);
  back->SetName(Bstr("HELLO"));
  ASSERT_EQ(link->GetVariable(back.Get()), S_OK);
  Variant text;
  ASSERT_EQ(back->GetValue(&text), S_OK);
  ASSERT_NE(text.AsBstr(), nullptr);
  EXPECT_EQ(text.AsBstr()->Str(), "Disp \"HI\"");

  Bstr name, tag;
  int32_t free_memory = 0, elements = 0;
  Variant dir;
  ASSERT_EQ(link->GetStatus(&name, &free_memory, &dir, &elements, &tag), S_OK);
  EXPECT_EQ(name.View(), "QWK3");
  // Two variables were sent; the other two entries are the fixed settings that close the listing.
  ASSERT_EQ(elements, 4);
  ASSERT_TRUE(dir.AsArray());
  std::vector<std::string> lines;
  for (const Bstr& line : dir.AsArray()->Strings()) lines.push_back(line.Str());
  ASSERT_EQ(lines.size(), 4u);
  // Searching backwards from position 0 makes this a prefix test, which leaves the program's
  // listed size open.
  EXPECT_EQ(lines[0].rfind("HELLO Program ", 0), 0u) << lines[0];
  // Three reals of 9 bytes take 27 of the 29 bytes listed.
  EXPECT_EQ(lines[1], "L_2_ Real[] 29");
  EXPECT_EQ(lines[2], "WindowRange WindowRange 208");
  EXPECT_EQ(lines[3], "TableSetup TableSetup 18");

  ComPtr<IVar> screen = LinkVar::New();
  EXPECT_EQ(link->GetScreen(screen.Get()), S_OK);
}

// The example application in, then back through the get transaction: the
// firmware sends its page block by block as the flash holds it.
TEST_P(K3XferFirmware, TheExampleApplicationComesBackAsTheFlashHoldsIt) {
  testing::FakeClockScope clock;  // the transaction rests 5 s after an application
  const std::string path(firmware::FindDefaultFirmware("QWK3")->exampleApp);
  CFlashAppVar app(SecondModel());
  ASSERT_EQ(app.LoadImage(path.c_str()), S_OK);
  ASSERT_EQ(RunKind(KIND_SEND_FLASH, &app), S_OK);
  // Shows that the send reached the flash before anything is fetched: 8 * 0x4000 is byte 0x20000.
  EXPECT_EQ(sim_->m_flash.Peek(8 * 0x4000), 0x80) << "the first page of the area";

  // A fresh variable, so the pages compared below can't be left over from the image loaded into
  // app.
  CFlashAppVar request(SecondModel());
  ASSERT_EQ(request.Init("HELLOAPP"), S_OK);
  ASSERT_EQ(RunKind(KIND_GET_VAR, &request), S_OK);
  HexPageTable sent, got;
  ASSERT_EQ(ReadHexImage(path, kHexApplication, nullptr, sent, nullptr, SecondModel()), 0);
  // Both sides are parsed into page tables, since the same page may be cut into records of
  // different lengths.
  ASSERT_EQ(ReadHexImageBytes(request.GetData(), kHexApplication, nullptr, got, nullptr, SecondModel()), 0);
  ASSERT_TRUE(sent.pages[0] && got.pages[0]);
  EXPECT_EQ(got.Count(), 1u);
  EXPECT_TRUE(*sent.pages[0] == *got.pages[0]);
}

INSTANTIATE_TEST_SUITE_P(SecondModel, K3XferFirmware, ::testing::Values("QWK3"));

}  // namespace
}  // namespace qwlink
