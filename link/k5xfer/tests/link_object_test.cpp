// The link object's operations against the behavioural calculator: what a
// host sends comes back, status and device information read as a host sees
// them, the busy flag, the access gate and the pointer checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "link/common/client_code.h"
#include "link/common/link_errors.h"
#include "link/k5xfer/tests/link_fixture.h"
#include "link/vars/flash_vars.h"
#include "testsupport/fake_clock.h"

namespace qwlink::testing {
namespace {

using platform::Bstr;
using platform::Variant;
namespace fs = std::filesystem;

// Host calls enter at link_, whose model builds a CannedConnection. What that does not answer
// itself goes through stream_, which counts the writes, to the calculator behind it. A test can
// thus set the answers at either end and tell whether anything was sent.
class LinkObject : public ::testing::Test {
 protected:
  void SetUp() override {
    // The canned lists are static and shared by all tests. Starting from a fresh Listing brings
    // back 24000 bytes free, no entries, no applications and a run count of zero.
    CannedConnection::Canned() = {};
    ASSERT_EQ(link_->SetStream(stream_.Get()), S_OK);
  }
  void TearDown() override { platform::ClearErrorInfo(); }
  FakeCalculator& calc() { return *stream_->calc; }

  FakeClockScope clock_;
  ComPtr<CountingStream> stream_ = CountingStream::Create();
  // CannedModel replaces the connection maker, so the directory and the application list come from
  // Canned() while the other exchanges run for real.
  ComPtr<CLinkObject> link_ = NewLink(CannedModel());
};

TEST_F(LinkObject, TheModelKeyAloneNeedsNoStream) {
  auto link = NewLink();
  Bstr name;
  // This link never had SetStream called. With the name as the sole output there is nothing to ask
  // the calculator, so the call succeeds.
  EXPECT_EQ(link->GetStatus(&name, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.Str(), "QWK5Plus");
  // With no output wanted at all the call is refused, so at least one pointer has to be given.
  EXPECT_EQ(link->GetStatus(nullptr, nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

TEST_F(LinkObject, AVariableGoesAndComesBackAndIsDeleted) {
  ASSERT_EQ(link_->SendVariable(RealVar("A", 2.5).Get()), S_OK);
  EXPECT_EQ(calc().vars.size(), 1u);
  // The request carries a type and a name but no value. GetVariable fills the value into the same
  // object, which is why it is read from there.
  auto back = Request(QW_RealNum, "A");
  ASSERT_EQ(link_->GetVariable(back.Get()), S_OK);
  Variant value;
  ASSERT_EQ(back->GetValue(&value), S_OK);
  EXPECT_EQ(value, Variant(2.5));
  ASSERT_EQ(link_->DeleteVariable(Request(QW_RealNum, "A").Get()), S_OK);
  EXPECT_TRUE(calc().vars.empty());
  // Gone: the calculator refuses to hand it out.
  EXPECT_TRUE(FAILED(link_->GetVariable(Request(QW_RealNum, "A").Get())));
}

TEST_F(LinkObject, BusyDuringAnOperationAndNotAfter) {
  std::vector<int32_t> seen;
  // The hook runs inside Write, so IsBusy is asked while SendVariable is still under way on the
  // same thread. It has to answer at once and not wait for the operation to end.
  stream_->on_write = [&] {
    int32_t b = -1;
    link_->IsBusy(&b);
    seen.push_back(b);
  };
  ASSERT_EQ(link_->SendVariable(RealVar("B", 1).Get()), S_OK);
  // Without this check the loop below would pass on an empty list, that is, if no write had
  // happened.
  ASSERT_FALSE(seen.empty());
  for (int32_t b : seen) EXPECT_EQ(b, 1);
  int32_t after = -1;
  ASSERT_EQ(link_->IsBusy(&after), S_OK);
  EXPECT_EQ(after, 0);
  // A failure on the way out clears it too.
  EXPECT_TRUE(FAILED(link_->GetVariable(Request(QW_RealNum, "Q").Get())));
  link_->IsBusy(&after);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(link_->IsBusy(nullptr), E_POINTER);
}

TEST_F(LinkObject, NullHostPointersAreRefused) {
  EXPECT_EQ(link_->GetScreen(nullptr), E_POINTER);
  EXPECT_EQ(link_->GetVariable(nullptr), E_POINTER);
  EXPECT_EQ(link_->SendVariable(nullptr), E_POINTER);
  EXPECT_EQ(link_->LoadVariable(nullptr), E_POINTER);
  EXPECT_EQ(link_->SaveVariable(nullptr), E_POINTER);
  EXPECT_EQ(link_->DeleteVariable(nullptr), E_POINTER);
  Bstr name;
  int32_t n = 0;
  Variant dir;
  // The directory is the pointer that matters here: a null tag alone is accepted, as
  // StatusOfListedVariables style calls with four outputs show.
  EXPECT_EQ(link_->GetStatus(&name, &n, nullptr, &n, nullptr), E_POINTER);
  double d = 0;
  int32_t l = 0;
  Bstr mem, code;
  // Set beside the call that succeeds in DeviceInfoWithTheApplicationList, the ninth pointer is
  // the telling one. That position is needed, while the other nulls here are allowed.
  EXPECT_EQ(link_->GetDeviceInfo(&d, &d, &l, &d, &l, &l, nullptr, &mem, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr),
            E_POINTER);
  EXPECT_EQ(stream_->writes, 0) << "nothing reached the calculator";
}

TEST_F(LinkObject, StatusOfAnEmptyCalculatorListsTheFixedEntries) {
  Bstr name;
  int32_t free_mem = 0, elements = 0;
  Variant dir;
  // GetStatus takes the tag but leaves it as it was, which a preset text makes visible.
  Bstr tag("kept");
  ASSERT_EQ(link_->GetStatus(&name, &free_mem, &dir, &elements, &tag), S_OK);
  EXPECT_EQ(name.Str(), "QWK5Plus");
  EXPECT_EQ(free_mem, 24000);
  // The canned directory is empty, so these three are added by the link object's side and do not
  // come from the listing.
  EXPECT_EQ(elements, 3);
  EXPECT_EQ(tag.Str(), "kept");
  const platform::SafeArray* a = dir.AsArray();
  ASSERT_NE(a, nullptr);
  int32_t lower = -1;
  ASSERT_EQ(a->GetLBound(1, &lower), S_OK);
  EXPECT_EQ(a->Dims(), 1u);
  EXPECT_EQ(lower, 0);
  // Each line is name, type, size and place, parted by spaces. For the fixed entries the name and
  // the type are the same text.
  const std::vector<std::string> want = {"WindowRange WindowRange 208 RAM", "UserZoomWin UserZoomWin 207 RAM",
                                         "TableSetup TableSetup 18 RAM"};
  std::vector<std::string> got;
  for (const Bstr& b : a->Strings()) got.push_back(b.Str());
  EXPECT_EQ(got, want);
}

TEST_F(LinkObject, StatusLinesOfListedVariables) {
  CannedConnection::Canned().free_memory = 1234;
  // Two listed variables and the three fixed entries make the five expected below. The listed ones
  // come first, at indexes 0 and 1.
  CannedConnection::Canned().entries = {{0x00, {'A'}, 9, false}, {0x05, {'P', 'R', 'G'}, 20, true}};
  Bstr name;
  int32_t free_mem = 0, elements = 0;
  Variant dir;
  ASSERT_EQ(link_->GetStatus(&name, &free_mem, &dir, &elements, nullptr), S_OK);
  EXPECT_EQ(free_mem, 1234);
  ASSERT_EQ(elements, 5);
  EXPECT_EQ(dir.AsArray()->Strings()[0].Str(), "A Real 9 RAM");
  EXPECT_EQ(dir.AsArray()->Strings()[1].Str(), "PRG Program 20 Archive");
  // A listing failure is the result.
  CannedConnection::Canned().directory_result = LINK_E_READ_TIMEOUT;
  // The listing's error reaches the host unchanged and is not turned into a general one.
  EXPECT_EQ(link_->GetStatus(&name, &free_mem, &dir, &elements, nullptr), LINK_E_READ_TIMEOUT);
}

TEST_F(LinkObject, DeviceInfoWithTheApplicationList) {
  // The fields are time stamp, program id, major and minor version, and name. The stamps show that
  // the XML prints them as signed numbers: 0x12345678 is 305419896, but 0xFFFFFFFF comes out as
  // -1. The first name holds the three characters that must be escaped.
  CannedConnection::Canned().apps = {{0x12345678u, 260, 2, 5, "A<&>B"}, {0xFFFFFFFFu, 7, 1, 0, "Tools"}};
  double os = 0, bios = 0, hw = 0;
  int32_t low = -1, lang = -1, sub = -1;
  Bstr mem, code, xml;
  const uint64_t start = clock_.clock.ElapsedMs();
  ASSERT_EQ(link_->GetDeviceInfo(&os, &bios, &low, &hw, &lang, &sub, nullptr, &mem, &code, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, &xml),
            S_OK);
  // The time is read from the fake clock, so the test measures how long the code asked to wait and
  // not how long it ran.
  EXPECT_GE(clock_.clock.ElapsedMs() - start, 2000u) << "a pause inside and one after";
  EXPECT_DOUBLE_EQ(os, 1.14);
  EXPECT_DOUBLE_EQ(bios, 2.22);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(hw, 1);
  EXPECT_EQ(lang, 9);
  EXPECT_EQ(sub, 0);
  EXPECT_EQ(mem.Str(), "24000");
  EXPECT_EQ(code.Str(), "QW-K5 Plus");
  EXPECT_EQ(xml.Str(),
            "<xml>\n\t<AppInfoFromCalc>\n"
            "\t\t<App>\n\t\t\t<shortName>A&lt;&amp;&gt;B</shortName>\n\t\t\t<timeStamp>305419896</timeStamp>\n"
            "\t\t\t<version>2.5</version>\n\t\t\t<programID>260</programID>\n\t\t</App>\n"
            "\t\t<App>\n\t\t\t<shortName>Tools</shortName>\n\t\t\t<timeStamp>-1</timeStamp>\n"
            "\t\t\t<version>1.0</version>\n\t\t\t<programID>7</programID>\n\t\t</App>\n"
            "\t</AppInfoFromCalc>\n</xml>\n");
}

TEST_F(LinkObject, DeviceInfoXmlCases) {
  double d = 0;
  int32_t l = 0;
  Bstr mem, code;
  // Every other output is fixed here, so the cases differ only in whether XML is asked for and in
  // what Canned() and the calculator answer.
  auto run = [&](Bstr* xml) {
    return link_->GetDeviceInfo(&d, &d, &l, &d, &l, &l, nullptr, &mem, &code, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, xml);
  };
  // No applications: exactly four lines.
  Bstr xml("untouched");
  ASSERT_EQ(run(&xml), S_OK);
  EXPECT_EQ(xml.Str(), "<xml>\n\t<AppInfoFromCalc>\n\t</AppInfoFromCalc>\n</xml>\n");
  EXPECT_EQ(CannedConnection::Canned().app_list_runs, 1);
  // Not asked for: the list is not read.
  ASSERT_EQ(run(nullptr), S_OK);
  EXPECT_EQ(CannedConnection::Canned().app_list_runs, 1);
  // A failed list leaves the text alone and the call succeeds.
  CannedConnection::Canned().apps_result = LINK_E_CALC_SKIP;
  xml = Bstr("untouched");
  ASSERT_EQ(run(&xml), S_OK);
  EXPECT_EQ(xml.Str(), "untouched");
  // Too old a system: no list at all; compared as version bytes, so 1.9 < 1.13 < 1.14 < 2.0.
  const struct {
    uint8_t major, minor;
    bool lists;
  } versions[] = {{1, 13, false}, {1, 9, false}, {0, 99, false}, {1, 14, true}, {2, 0, true}, {1, 100, true}};
  // The major byte decides first, so 0.99 is too old and 2.0 is new enough. Then the minor bytes
  // are compared as whole numbers: 9 is below 14 and 100 is above it, although as decimals 1.9
  // would rank above 1.14.
  for (const auto& v : versions) {
    calc().version[0] = v.major;
    calc().version[1] = v.minor;
    CannedConnection::Canned().apps_result = S_OK;
    // The counter keeps growing over the whole test, so each version is judged by the difference.
    const int runs = CannedConnection::Canned().app_list_runs;
    xml = Bstr("untouched");
    ASSERT_EQ(run(&xml), S_OK);
    EXPECT_EQ(CannedConnection::Canned().app_list_runs - runs, v.lists ? 1 : 0) << int(v.major) << "." << int(v.minor);
    EXPECT_EQ(xml.Str() != "untouched", v.lists);
  }
}

TEST_F(LinkObject, AFailedVersionExchangeIsADeviceInfoFailure) {
  calc().version.resize(3);  // a short answer
  double d = 0;
  int32_t l = 0;
  Bstr mem, code;
  // The XML pointer is null, so no application list is involved. The failure comes from the
  // version answer and is reported as LINK_E_DEVICE_INFO.
  EXPECT_EQ(link_->GetDeviceInfo(&d, &d, &l, &d, &l, &l, nullptr, &mem, &code, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr),
            LINK_E_DEVICE_INFO);
  int32_t busy = -1;
  link_->IsBusy(&busy);
  EXPECT_EQ(busy, 0);
}

TEST_F(LinkObject, ApplicationsAndCertificatesNeedANewerSystem) {
  // The two versions lie on either side of the limit, and the older must go first. Both passes
  // share one calculator, and a certificate stored under 1.14 would break the check that none
  // arrived.
  for (const auto& v : {std::pair<uint8_t, uint8_t>{1, 13}, {1, 14}}) {
    calc().version[0] = v.first;
    calc().version[1] = v.second;
    CCertificateVar cert(MainModel());
    std::vector<uint8_t> image(78 + 300);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 3 + 1);
    ASSERT_EQ(cert.LoadImageBytes(image), S_OK);
    ASSERT_EQ(cert.GetTypeId(), 0x730025u);
    // The connection is used directly, without the link object, but over the same counting stream,
    // so its writes appear in the same count.
    CannedConnection conn(MainModel(), stream_.Get());
    const int writes_before = stream_->writes;
    const HRESULT hr = conn.SendVariable(&cert);
    if (v.second == 13) {
      EXPECT_EQ(hr, LINK_E_OS_TOO_OLD);
      // Only the version exchange went out: VER, CTS, ACK.
      EXPECT_EQ(stream_->writes - writes_before, 3);
      EXPECT_TRUE(calc().certificate.empty());
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_FALSE(calc().certificate.empty()) << "the certificate went out after the check";
    }
  }
}

TEST_F(LinkObject, TheScreenAsAPicture) {
  calc().screen[0] = 0x80;  // the top left pixel
  auto pic = LinkVar::New();
  // The variable starts without a type. GetScreen sets it, so the host need not prepare the
  // object.
  ASSERT_EQ(link_->GetScreen(pic.Get()), S_OK);
  int32_t type = 0;
  pic->GetType(&type);
  EXPECT_EQ(type, QW_Picture);
  // A folder request is answered with the screen too.
  auto folder = Request(QW_Folder, "Empty");
  // The request's own type is overwritten: it went in as a folder and comes back as a picture.
  ASSERT_EQ(link_->GetVariable(folder.Get()), S_OK);
  folder->GetType(&type);
  EXPECT_EQ(type, QW_Picture);
}

TEST_F(LinkObject, TheAccessGate) {
  auto backup = Request(QW_BackupImage, "B");
  // A wrong code is not reported as an error. The call answers S_OK, and the level staying at 0 is
  // the one sign that nothing was opened.
  EXPECT_EQ(link_->AdviseModule(1, 2, 3, 4), S_OK);
  EXPECT_EQ(link_->AccessLevel(), 0);
  EXPECT_EQ(link_->GetVariable(backup.Get()), E_ACCESSDENIED);
  // The same null argument is accepted once the level is 2, so the level is tested before the
  // pointer plays any part.
  EXPECT_EQ(link_->AdviseUser(nullptr), E_ACCESSDENIED);
  // The refusals happen before anything is sent to the calculator.
  EXPECT_EQ(stream_->writes, 0);
  const ClientCode c = DefaultClientCode();
  EXPECT_EQ(link_->AdviseModule(int32_t(c[0]), int32_t(c[1]), int32_t(c[2]), int32_t(c[3])), S_OK);
  EXPECT_EQ(link_->AccessLevel(), 2);
  EXPECT_EQ(link_->AdviseUser(nullptr), S_OK);
  // Never lowered.
  EXPECT_EQ(link_->AdviseModule(0, 0, 0, 0), S_OK);
  EXPECT_EQ(link_->AccessLevel(), 2);
}

TEST_F(LinkObject, ThePrivilegedCodeComesFromTheSettings) {
  const fs::path file = fs::temp_directory_path() / ("qw-link-conf-" + std::to_string(::getpid()));
  ::setenv("QW_LINK_SETTINGS", file.c_str(), 1);
  {
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before NewLink runs. With a named stream the text could still sit in its buffer.
    std::ofstream(file) << "# site code\nclient_code = 1 2 3 4\n";
    auto link = NewLink();
    const ClientCode c = DefaultClientCode();
    link->AdviseModule(int32_t(c[0]), int32_t(c[1]), int32_t(c[2]), int32_t(c[3]));
    EXPECT_EQ(link->AccessLevel(), 0) << "the built-in code no longer opens";
    link->AdviseModule(1, 2, 3, 4);
    EXPECT_EQ(link->AccessLevel(), 2);
  }
  {
    // Opening the file again replaces the earlier text. Three numbers in place of four must not
    // count as a partial match, nor bring the built-in code back.
    std::ofstream(file) << "client_code = 1 2 3\n";  // malformed: no code opens
    auto link = NewLink();
    link->AdviseModule(1, 2, 3, 4);
    const ClientCode c = DefaultClientCode();
    link->AdviseModule(int32_t(c[0]), int32_t(c[1]), int32_t(c[2]), int32_t(c[3]));
    EXPECT_EQ(link->AccessLevel(), 0);
  }
  ::unsetenv("QW_LINK_SETTINGS");
  // The file and the environment variable would both outlive the test, so they are removed for the
  // tests that follow.
  fs::remove(file);
}

TEST_F(LinkObject, ErrorInfoIsOfferedForILinkOnly) {
  EXPECT_EQ(link_->InterfaceSupportsErrorInfo(IID_ILink), S_OK);
  EXPECT_EQ(link_->InterfaceSupportsErrorInfo(IID_ILink2), S_FALSE);
  EXPECT_EQ(link_->InterfaceSupportsErrorInfo(IID_IVarkelLink), S_FALSE);
  ComPtr<IAdviseLog> log = link_.As<IAdviseLog>();
  ASSERT_TRUE(log);
  int32_t level = 77;
  // The call succeeds without writing to the output, which the preset 77 shows. A caller has to
  // set the variable first.
  EXPECT_EQ(log->GetLogLevel(&level), S_OK);
  EXPECT_EQ(level, 77);
}

TEST_F(LinkObject, LateBindingReachesTheSameMethods) {
  ComPtr<IDispatch> d = link_.As<IDispatch>();
  ASSERT_TRUE(d);
  Variant result;
  Variant name_only[1];
  // Outputs are written back into the argument array. Passing one argument leaves the other four
  // outputs out, which makes this the call for the name alone.
  ASSERT_EQ(d->Invoke(DISPID_ILINK_GETSTATUS, name_only, 1, &result), S_OK);
  EXPECT_EQ(name_only[0], Variant(Bstr("QWK5Plus")));
  // The variant holds its own reference, so the variable lives on after the temporary that RealVar
  // returned is gone.
  Variant send[1] = {Variant(ComPtr<IDispatch>(RealVar("C", 7).Get()))};
  ASSERT_EQ(d->Invoke(DISPID_ILINK_SENDVARIABLE, send, 1, &result), S_OK);
  EXPECT_EQ(calc().vars.size(), 1u);
  Variant status[5];
  ASSERT_EQ(d->Invoke(DISPID_ILINK_GETSTATUS, status, 4, &result), S_OK);
  // Still three, although C is now on the calculator: the directory comes from the canned listing,
  // which does not know about it.
  EXPECT_EQ(status[3], Variant(int32_t(3)));
  ASSERT_EQ(d->Invoke(DISPID_ILINK_ISBUSY, nullptr, 0, &result), S_OK);
  EXPECT_EQ(result, Variant(int32_t(0)));
  // Arguments stand in the order of the method's parameters, the stream type first and then the
  // text.
  Variant bad_type[2] = {Variant(int32_t(QW_Gruplex)), Variant(Bstr("x"))};
  EXPECT_EQ(d->Invoke(DISPID_ILINK_ADVISESTREAM, bad_type, 2, &result), LINK_E_STREAM_TYPE);
  Variant wrong[1] = {Variant(2.5)};
  // A floating-point value is refused for the key and not rounded to a whole number.
  EXPECT_EQ(d->Invoke(DISPID_ILINK_SENDKEY, wrong, 1, &result), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(d->Invoke(99, nullptr, 0, &result), DISP_E_MEMBERNOTFOUND);
  // A count of 1 with no array behind it is caught before any argument is read.
  EXPECT_EQ(d->Invoke(DISPID_ILINK_SENDKEY, nullptr, 1, &result), E_POINTER);

  // The same ids through the other interfaces reach their own methods.
  ASSERT_EQ(link_->SetStream(stream_.Get()), S_OK);  // the refused type above dropped it
  ComPtr<ILink2> link2 = link_.As<ILink2>();
  Variant device[17];
  // Id 2 means device info on this interface. The 17 arguments keep the method's order, so the
  // device's name is at index 8 and the XML at index 16.
  ASSERT_EQ(link2->Invoke(2, device, 17, &result), S_OK);
  EXPECT_EQ(device[8], Variant(Bstr("QW-K5 Plus")));
  EXPECT_EQ(device[16], Variant(Bstr("<xml>\n\t<AppInfoFromCalc>\n\t</AppInfoFromCalc>\n</xml>\n")));
  Variant del[1] = {Variant(ComPtr<IDispatch>(Request(QW_RealNum, "C").Get()))};
  ASSERT_EQ(link2->Invoke(1, del, 1, &result), S_OK);
  EXPECT_TRUE(calc().vars.empty());
  const int writes = stream_->writes;
  ComPtr<IAdviseLog> log = link_.As<IAdviseLog>();
  EXPECT_EQ(log->Invoke(2, nullptr, 0, &result), S_OK);  // SetLogLevel, not GetStatus
  // This link has not been given a code and is still at level 0, so the call reaches its method
  // and is refused there.
  EXPECT_EQ(link_.As<IVarkelLink>()->Invoke(1, nullptr, 0, &result), E_ACCESSDENIED);
  EXPECT_EQ(stream_->writes, writes);
}

}  // namespace
}  // namespace qwlink::testing
