// Files at the link object: what is inside a file, loading and saving host
// variables, and output files that never replace good data with bad.
#include <gtest/gtest.h>

#include <utility>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "link/common/link_errors.h"
#include "link/k5xfer/tests/link_fixture.h"
#include "link/common/byte_sum.h"
#include "link/object/link_files.h"
#include "platform/files.h"
#include "testsupport/fake_clock.h"

namespace qwlink::testing {
namespace {

using platform::Bstr;
using platform::Variant;
namespace fs = std::filesystem;


// One entry: 15-byte header, the data length once more, the data.
std::vector<uint8_t> Entry(uint8_t type, std::string name, std::vector<uint8_t> data) {
  // The name field has a fixed width of eight bytes: shorter names are filled with zeros and
  // longer ones are cut. The fill also restores what a C string loses, since "\xAA\x00" arrives as
  // one character, the conversion having stopped at the zero.
  name.resize(8, '\0');
  // The leading 13 counts the header bytes that follow it: two for the size, one for the type,
  // eight for the name and the two pushed below, which gives 2 + 13 = 15. Sizes go low byte first
  // in two bytes, so at most 65535 data bytes can be stated.
  std::vector<uint8_t> e = {13, 0, uint8_t(data.size()), uint8_t(data.size() >> 8), type};
  e.insert(e.end(), name.begin(), name.end());
  e.push_back(0);
  e.push_back(0);
  // With the length repeated, an entry is 17 bytes longer than its data: the nine bytes of a real
  // make an entry of 26.
  e.push_back(uint8_t(data.size()));
  e.push_back(uint8_t(data.size() >> 8));
  e.insert(e.end(), data.begin(), data.end());
  return e;
}
// A variable file around the entries, with the right sum unless told otherwise.
std::vector<uint8_t> VarFile(const std::vector<uint8_t>& entries, int sum_delta = 0) {
  // These eleven bytes and the 42-byte comment put the entries length at offset 53 and the first
  // entry at offset 55. Tests that cut a file or look into it count on these offsets.
  std::vector<uint8_t> f = {'*', '*', 'Q', 'W', 'K', '5', 'F', '*', 0x1A, 0x0A, 0x00};
  std::string comment = "test file";
  comment.resize(42, '\0');
  f.insert(f.end(), comment.begin(), comment.end());
  f.push_back(uint8_t(entries.size()));
  f.push_back(uint8_t(entries.size() >> 8));
  f.insert(f.end(), entries.begin(), entries.end());
  // The sum covers the entries alone, so a test can overwrite the signature and leave the sum
  // right. A sum_delta of 1 makes the sum wrong while every other byte stays valid.
  const uint16_t sum = uint16_t(ByteSum(entries) + sum_delta);
  f.push_back(uint8_t(sum));
  f.push_back(uint8_t(sum >> 8));
  return f;
}
const std::vector<uint8_t> kRealTwo = {0x00, 0x80, 0x20, 0, 0, 0, 0, 0, 0};  // 2.0

// A flash file of one application: name, device pairs, data size and data.
std::vector<uint8_t> FlashFile(std::string name, uint8_t device, uint32_t stated_size, size_t real_size) {
  // The header is 78 bytes, zero wherever nothing is set below. The name starts at offset 17 and
  // the device byte sits at 48, so a name may have at most 31 characters before it runs into the
  // device.
  std::vector<uint8_t> f(78, 0);
  const std::string sig = "**QWFL**";
  std::copy(sig.begin(), sig.end(), f.begin());
  f[16] = uint8_t(name.size());
  std::copy(name.begin(), name.end(), f.begin() + 17);
  f[48] = device;
  f[49] = 0x24;
  // The size goes low byte first into offsets 74 to 77. It is what the file claims, kept apart
  // from real_size so that a test can claim more than is there: 0xFFFFFFF0 is written as F0 FF FF
  // FF.
  for (int i = 0; i < 4; ++i) f[74 + i] = uint8_t(stated_size >> (8 * i));
  f.resize(78 + real_size, 0x5A);
  return f;
}

class LinkFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs that go on side by side out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("qw-k5files-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The hook and the error description outlive the fixture, so they are reset here. A failed
    // ASSERT leaves the test body early, and a reset at the end of the body would then be skipped.
    SetFreeSpaceHook(nullptr);
    platform::ClearErrorInfo();
    fs::remove_all(dir_);
  }
  // A host variable that knows its file and nothing else: type, name, tag and value are left for
  // LoadVariable to fill in.
  ComPtr<IVar> WithFile(const fs::path& p) {
    ComPtr<IVar> v = LinkVar::New();
    EXPECT_EQ(v->SetFile(Bstr(p.string())), S_OK);
    return v;
  }

  // Declared before link_, so the fake clock is in place before the link object is built and stays
  // until it is gone.
  FakeClockScope clock_;
  fs::path dir_;
  ComPtr<CLinkObject> link_ = NewLink();
};

TEST_F(LinkFiles, WhatIsInsideAFile) {
  // Wrong content (sum, type byte, signature, device) is expected as LINK_E_NOT_VAR_FILE, while a
  // file that ends before what it promises gives E_ACCESSDENIED. The cut to 58 bytes, for one,
  // leaves three bytes of the entry. Rows that fail put 0 and an empty name, which are not
  // compared.
  const struct {
    const char* file;
    std::vector<uint8_t> bytes;
    HRESULT result;
    int32_t type;
    // Not a C string, because the APPV row expects all eight bytes with the trailing zeros, where
    // the real is expected as plain "A".
    std::string name;
  } cases[] = {
      {"a.k5n", VarFile(Entry(0x00, "A", kRealTwo)), S_OK, QW_RealNum, "A"},
      {"s.k5s", VarFile(Entry(0x04, "\xAA\x00", {1, 0, 0x41})), S_OK, QW_String, "Str1"},
      {"p.k5i", VarFile(Entry(0x07, "\x60\x00", std::vector<uint8_t>(758, 0))), S_OK, QW_Picture, "Pic1"},
      {"v.k5v", VarFile(Entry(0x15, "APPV", {2, 0, 1, 2})), S_OK, QW_AppVariable, std::string("APPV\0\0\0\0", 8)},
      {"Group_1.k5g", VarFile([] {
         // A second entry is what turns the file into a group. Neither A nor B can name the whole,
         // so the expected name is the file's own, without folder and extension.
         auto e = Entry(0x00, "A", kRealTwo);
         auto b = Entry(0x00, "B", kRealTwo);
         e.insert(e.end(), b.begin(), b.end());
         return e;
       }()),
       S_OK, QW_Group, "Group_1"},
      {"bad.k5n", VarFile(Entry(0x00, "A", kRealTwo), 1), LINK_E_NOT_VAR_FILE, 0, ""},
      {"type.k5n", VarFile(Entry(0x3A, "A", kRealTwo)), LINK_E_NOT_VAR_FILE, 0, ""},
      {"sig.k5n", [] { auto f = VarFile(Entry(0x00, "A", kRealTwo)); f[3] = 'X'; return f; }(), LINK_E_NOT_VAR_FILE, 0, ""},
      {"short.k5n", [] { auto f = VarFile(Entry(0x00, "A", kRealTwo)); f.resize(58); return f; }(), E_ACCESSDENIED, 0, ""},
      {"app.k5k", FlashFile("Tools", 0x73, 16, 16), S_OK, QW_FlashApp, "Tools"},
      {"other.k5k", FlashFile("Tools", 0x74, 16, 16), LINK_E_NOT_VAR_FILE, 0, ""},
      // The data size is the file's word: beyond the file it is refused, not followed.
      {"huge.k5k", FlashFile("Tools", 0x73, 0xFFFFFFF0u, 16), E_ACCESSDENIED, 0, ""},
      {"apps.k5k", [] {
         // Two complete flash files back to back, each 78 + 4 = 82 bytes. The second is found by
         // stepping over the first one's stated size, and as with variables the result is a group
         // named after the file.
         auto f = FlashFile("One", 0x73, 4, 4);
         auto g = FlashFile("Two", 0x73, 4, 4);
         f.insert(f.end(), g.begin(), g.end());
         return f;
       }(),
       S_OK, QW_Group, "apps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteAll(dir_ / c.file, c.bytes);
    // No row expects the name "untouched", so a call that answers S_OK without filling in the name
    // fails the comparison below.
    Bstr name("untouched");
    int32_t type = -1;
    EXPECT_EQ(link_->GetInfoInsideFile(Bstr((dir_ / c.file).string()), &name, &type), c.result);
    if (c.result != S_OK) continue;
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(name.Str(), c.name);
  }
  Bstr name;
  int32_t type = 0;
  // A path that leads nowhere and a null path end alike, as a file that cannot be opened and not
  // as a file with bad content.
  EXPECT_EQ(link_->GetInfoInsideFile(Bstr((dir_ / "missing.k5n").string()), &name, &type), LINK_E_FILE_OPEN);
  EXPECT_EQ(link_->GetInfoInsideFile(Bstr::Null(), &name, &type), LINK_E_FILE_OPEN);
  // Only the type, or only the name.
  EXPECT_EQ(link_->GetInfoInsideFile(Bstr((dir_ / "a.k5n").string()), nullptr, &type), S_OK);
  // Either output may be null on its own. The file a.k5n is still there from the loop above.
  EXPECT_EQ(link_->GetInfoInsideFile(Bstr((dir_ / "a.k5n").string()), &name, nullptr), S_OK);
}

// Why a model refused a file: another model of the family reads it (by the
// variable file's signature, or the flash file's first device), or no model
// does. A model's own file is never another's.
TEST_F(LinkFiles, AFileOfTheOtherModelIsToldFromAFileOfNone) {
  // Replaces just the eight signature bytes. The sum does not cover them, so the signature is the
  // one thing that differs from a good file.
  const auto signed_as = [](const char* signature) {
    auto f = VarFile(Entry(0x00, "A", kRealTwo));
    std::copy_n(signature, 8, f.begin());
    return f;
  };
  // Cutting a flash file to 48 bytes keeps offsets 0 to 47: the signature is whole but the device
  // byte at 48 is missing. Cutting a variable file to 7 leaves the signature one byte short. Both
  // must count as no model's file.
  const auto cut = [](std::vector<uint8_t> f, size_t n) {
    f.resize(n);
    return f;
  };
  const struct {
    const char* what;
    const ModelProfile& model;
    std::vector<uint8_t> bytes;
    OtherModelFile is;
  } cases[] = {
      {"own variables", MainModel(), VarFile(Entry(0x00, "A", kRealTwo)), OtherModelFile::kNone},
      {"own older variables", MainModel(), signed_as("**QWK2**"), OtherModelFile::kNone},
      {"QW-K3 variables", MainModel(), signed_as("**QWK3**"), OtherModelFile::kVariables},
      {"main variables", SecondModel(), VarFile(Entry(0x00, "A", kRealTwo)), OtherModelFile::kVariables},
      {"main older variables", SecondModel(), signed_as("**QWK5**"), OtherModelFile::kVariables},
      {"own QW-K3 variables", SecondModel(), signed_as("**QWK3**"), OtherModelFile::kNone},
      {"no model's signature", SecondModel(), signed_as("**QWK9**"), OtherModelFile::kNone},
      {"own application", MainModel(), FlashFile("Tools", 0x73, 16, 16), OtherModelFile::kNone},
      {"QW-K3 application", MainModel(), FlashFile("Tools", 0x74, 16, 16), OtherModelFile::kFlash},
      {"main application", SecondModel(), FlashFile("Tools", 0x73, 16, 16), OtherModelFile::kFlash},
      {"no model's device", MainModel(), FlashFile("Tools", 0x42, 16, 16), OtherModelFile::kNone},
      {"cut before its device", MainModel(), cut(FlashFile("Tools", 0x74, 16, 16), 48), OtherModelFile::kNone},
      {"cut in its signature", SecondModel(), cut(VarFile(Entry(0x00, "A", kRealTwo)), 7), OtherModelFile::kNone},
      {"empty", SecondModel(), {}, OtherModelFile::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One path serves all rows, each write replacing the last, and it has no extension. The answer
    // can therefore come from the bytes alone.
    const fs::path p = dir_ / "file";
    WriteAll(p, c.bytes);
    platform::UniqueFd fd;
    ASSERT_TRUE(platform::OpenForReading(p.string(), platform::UserFile::kLinkFile, &fd).ok());
    EXPECT_EQ(FileOfOtherModel(c.model, fd.Get()), c.is);
  }
}

TEST_F(LinkFiles, AFileWhoseFirstEntryFillsTheLengthIsOneVariable) {
  // The entry and nothing else: header length + data size + 4 == entries length.
  WriteAll(dir_ / "one.k5n", VarFile(Entry(0x00, "A", kRealTwo)));
  int32_t type = 0;
  // The numbers are 13 + 9 + 4 = 26, the full size of the entry, so nothing is left over for a
  // second one. An error of one byte in that comparison would make this file a group.
  ASSERT_EQ(link_->GetInfoInsideFile(Bstr((dir_ / "one.k5n").string()), nullptr, &type), S_OK);
  EXPECT_EQ(type, QW_RealNum);
}

// Loading names the group by BaseName, which drops the underscore and uses capitals, so Group_1
// becomes GROUP1. GetInfoInsideFile reports the same file as Group_1. The tag is the file's
// comment without its zero fill.
TEST_F(LinkFiles, AGroupFileLoadsUnderItsBaseName) {
  auto e = Entry(0x00, "A", kRealTwo);
  auto b = Entry(0x00, "B", kRealTwo);
  e.insert(e.end(), b.begin(), b.end());
  WriteAll(dir_ / "Group_1.k5g", VarFile(e));
  auto v = WithFile(dir_ / "Group_1.k5g");
  ASSERT_EQ(link_->LoadVariable(v.Get()), S_OK);
  int32_t type = 0;
  v->GetType(&type);
  EXPECT_EQ(type, QW_Group);
  Bstr name, tag;
  v->GetName(&name);
  v->GetTag(&tag);
  EXPECT_EQ(name.Str(), "GROUP1");
  EXPECT_EQ(tag.Str(), "test file");
}

// A group crosses the host variable with its bytes: loaded and saved again
// through the link object it is the same file, entry for entry. A group
// without members is refused (LINK_E_NO_HEADER) and no file is left.
TEST_F(LinkFiles, AGroupLoadsAndSavesAsTheSameFile) {
  auto e = Entry(0x00, "A", kRealTwo);
  // The data differs from A's, so members that are swapped or copied twice would show in the
  // comparison.
  auto b = Entry(0x00, "B", {0x00, 0x81, 0x35, 0, 0, 0, 0, 0, 0});
  e.insert(e.end(), b.begin(), b.end());
  // Members as the calculator keeps them in a group: archived.
  e[14] = 0x80;
  // The second entry starts at 17 + 9 = 26, which puts its last header byte at 40. Both flags are
  // set before VarFile runs, so the sum includes them.
  e[17 + 9 + 14] = 0x80;
  const auto original = VarFile(e);
  WriteAll(dir_ / "Group_1.k5g", original);
  auto v = WithFile(dir_ / "Group_1.k5g");
  ASSERT_EQ(link_->LoadVariable(v.Get()), S_OK);
  Variant value;
  ASSERT_EQ(v->GetValue(&value), S_OK);
  ASSERT_NE(value.AsArray(), nullptr);
  // In the host's value a member takes 18 bytes, not the 26 of its file entry: 36 here against 52.
  // Saving therefore has to rebuild the entries and cannot just copy the bytes it loaded.
  EXPECT_EQ(std::as_const(*value.AsArray()).Bytes().size(), 2u * (6 + 3 + 9));
  v->SetFile(Bstr((dir_ / "again.k5g").string()));
  ASSERT_EQ(link_->SaveVariable(v.Get()), S_OK);
  // Equality takes in the comment too. It holds because loading puts "test file" into the tag and
  // saving writes the tag back.
  EXPECT_EQ(ReadAll(dir_ / "again.k5g"), original);
  auto again = WithFile(dir_ / "again.k5g");
  EXPECT_EQ(link_->LoadVariable(again.Get()), S_OK);

  ComPtr<IVar> empty = LinkVar::New();
  // The first of two ways to have no members: a variant that holds no value at all.
  ASSERT_EQ(empty->Create(Bstr("QWK5Plus"), QW_Group, Bstr("EMPTY"), Variant(), 0, 0, 0), S_OK);
  empty->SetFile(Bstr((dir_ / "empty.k5g").string()));
  EXPECT_EQ(link_->SaveVariable(empty.Get()), LINK_E_NO_HEADER);
  EXPECT_FALSE(fs::exists(dir_ / "empty.k5g"));
  // The second way: an array is there but has no bytes, so a check for a missing array alone would
  // let it through.
  ASSERT_EQ(empty->Create(Bstr("QWK5Plus"), QW_Group, Bstr("EMPTY"), Variant(platform::SafeArray::FromBytes(std::vector<uint8_t>{})), 0, 0, 0),
            S_OK);
  EXPECT_EQ(link_->SaveVariable(empty.Get()), LINK_E_NO_HEADER);
  EXPECT_FALSE(fs::exists(dir_ / "empty.k5g"));
}

TEST_F(LinkFiles, LoadingAFlashFileIsRefusedAfterTypeAndTag) {
  WriteAll(dir_ / "app.k5k", FlashFile("Tools", 0x73, 16, 16));
  auto v = WithFile(dir_ / "app.k5k");
  // The load is refused, yet the type has been filled in by then, so a host can still tell what
  // the file was. GetInfoInsideFile accepts the same bytes.
  EXPECT_EQ(link_->LoadVariable(v.Get()), LINK_E_NOT_VAR_FILE);
  int32_t type = 0;
  v->GetType(&type);
  EXPECT_EQ(type, QW_FlashApp);
}

TEST_F(LinkFiles, SaveAndLoadAReal) {
  auto a = RealVar("A", 2.5);
  a->SetFile(Bstr((dir_ / "a.k5n").string()));
  a->SetTag(Bstr("my comment"));
  ASSERT_EQ(link_->SaveVariable(a.Get()), S_OK);
  const auto bytes = ReadAll(dir_ / "a.k5n");
  // More than the 55 bytes before the entries. Stopping here if not keeps the iterator ranges
  // below inside the vector.
  ASSERT_GT(bytes.size(), 55u);
  EXPECT_EQ(std::string(bytes.begin() + 11, bytes.begin() + 21), "my comment");

  auto back = WithFile(dir_ / "a.k5n");
  ASSERT_EQ(link_->LoadVariable(back.Get()), S_OK);
  Variant value;
  back->GetValue(&value);
  EXPECT_EQ(value, Variant(2.5));
  Bstr tag;
  back->GetTag(&tag);
  EXPECT_EQ(tag.Str(), "my comment");

  // No comment given: the default one of the type and date.
  a->SetTag(Bstr("Empty"));
  ASSERT_EQ(link_->SaveVariable(a.Get()), S_OK);
  const auto again = ReadAll(dir_ / "a.k5n");
  // The tag "Empty" stands for no comment. Just the first nine characters are compared, because
  // the rest depends on the date.
  EXPECT_EQ(std::string(again.begin() + 11, again.begin() + 20), "Real file");
}

TEST_F(LinkFiles, ASaveThatCannotHappenLeavesTheOldFile) {
  WriteAll(dir_ / "keep.k5n", {1, 2, 3});
  auto a = RealVar("A", 2.5);
  a->SetFile(Bstr((dir_ / "keep.k5n").string()));
  // Too little room: the data, the entry header and 80 bytes must fit below it.
  SetFreeSpaceHook([](int) -> uint64_t { return 9 + 15 + 80; });
  // The hook reports 104 bytes, exactly the amount named above, and that is still refused: the
  // free space has to exceed it.
  EXPECT_EQ(link_->SaveVariable(a.Get()), LINK_E_DISK_SPACE);
  EXPECT_EQ(ReadAll(dir_ / "keep.k5n"), (std::vector<uint8_t>{1, 2, 3}));
  a->SetFile(Bstr((dir_ / "new.k5n").string()));
  EXPECT_EQ(link_->SaveVariable(a.Get()), LINK_E_DISK_SPACE);
  EXPECT_FALSE(fs::exists(dir_ / "new.k5n"));
  // One byte more, 105, is enough. Together with the refusal at 104 this pins the limit from both
  // sides.
  SetFreeSpaceHook([](int) -> uint64_t { return 9 + 15 + 81; });
  EXPECT_EQ(link_->SaveVariable(a.Get()), S_OK);
  EXPECT_EQ(fs::directory_iterator(dir_)->path().parent_path(), dir_);
  // Two files are expected, keep.k5n and new.k5n. A temporary file left by any of the three saves
  // would be counted as a third.
  size_t files = 0;
  for (auto& e : fs::directory_iterator(dir_)) (void)e, ++files;
  EXPECT_EQ(files, 2u) << "no temporary file left behind";
}

TEST_F(LinkFiles, AFailedGetLeavesTheOldFile) {
  auto calc = FakeCalculator::Create();
  ASSERT_EQ(link_->SetStream(calc.Get()), S_OK);
  WriteAll(dir_ / "keep.k5n", {1, 2, 3});
  auto request = Request(QW_RealNum, "A");
  request->SetFile(Bstr((dir_ / "keep.k5n").string()));
  EXPECT_TRUE(FAILED(link_->GetVariable(request.Get())));  // not on the calculator
  EXPECT_EQ(ReadAll(dir_ / "keep.k5n"), (std::vector<uint8_t>{1, 2, 3}));
  // On the calculator, but no room for the file.
  ASSERT_EQ(link_->SendVariable(RealVar("A", 4).Get()), S_OK);
  SetFreeSpaceHook([](int) -> uint64_t { return 10; });
  // The variable is there now, so the failure can come from the missing room alone. The old bytes
  // must survive although the calculator could have answered.
  EXPECT_EQ(link_->GetVariable(request.Get()), LINK_E_DISK_SPACE);
  EXPECT_EQ(ReadAll(dir_ / "keep.k5n"), (std::vector<uint8_t>{1, 2, 3}));
  SetFreeSpaceHook(nullptr);
  ASSERT_EQ(link_->GetVariable(request.Get()), S_OK);
  // The same request succeeds once there is room, and the three old bytes give way to a whole
  // file.
  EXPECT_GT(ReadAll(dir_ / "keep.k5n").size(), 55u);
  // A folder that cannot take the file is refused before the calculator is asked.
  const int before = int(calc->vars.size());
  request->SetFile(Bstr((dir_ / "no" / "a.k5n").string()));
  // The folder "no" was never created, and the call does not create it.
  EXPECT_EQ(link_->GetVariable(request.Get()), STG_E_NOTFILEBASEDSTORAGE);
  EXPECT_EQ(TakeDescription(), (dir_ / "no" / "a.k5n").string() + ":Cannot write to this drive or device.");
  EXPECT_EQ(int(calc->vars.size()), before);
}

TEST_F(LinkFiles, OutputFilesThatCannotBeWritten) {
  auto a = RealVar("A", 2.5);
  const std::string nowhere = (dir_ / "no" / "such" / "a.k5n").string();
  a->SetFile(Bstr(nowhere));
  EXPECT_EQ(link_->SaveVariable(a.Get()), STG_E_NOTFILEBASEDSTORAGE);
  EXPECT_EQ(TakeDescription(), nowhere + ":Cannot write to this drive or device.");
  // Here the parent folder is fine but the name itself belongs to a folder, which gives the same
  // error as a missing path.
  fs::create_directories(dir_ / "folder.k5n");
  a->SetFile(Bstr((dir_ / "folder.k5n").string()));
  EXPECT_EQ(link_->SaveVariable(a.Get()), STG_E_NOTFILEBASEDSTORAGE);
  // No file at all.
  auto b = RealVar("B", 1);
  // Without a file the description puts "Empty" where the path would stand. The text after the
  // colon is unchanged, but the result is LINK_E_DISK_SPACE and not STG_E_NOTFILEBASEDSTORAGE.
  EXPECT_EQ(link_->SaveVariable(b.Get()), LINK_E_DISK_SPACE);
  EXPECT_EQ(TakeDescription(), "Empty:Cannot write to this drive or device.");
}

// Damaged files of every kind: cut anywhere or with bytes changed, each
// gives an answer and nothing reads outside what the file holds.
TEST_F(LinkFiles, CutAndMutatedFilesAreAnsweredSafely) {
  auto group = Entry(0x00, "A", kRealTwo);
  auto second = Entry(0x04, "\xAA\x01", {2, 0, 0x41, 0x42});
  group.insert(group.end(), second.begin(), second.end());
  auto apps = FlashFile("One", 0x73, 4, 4);
  auto more = FlashFile("Two", 0x73, 4, 4);
  apps.insert(apps.end(), more.begin(), more.end());
  // One seed for each way a file is read: a single variable, a group, a single application and
  // several applications.
  const std::vector<std::vector<uint8_t>> seeds = {VarFile(Entry(0x00, "A", kRealTwo)), VarFile(group),
                                                   FlashFile("Tools", 0x73, 16, 16), apps};
  // A fixed start gives the same damage in each run, so a failing round can be repeated.
  uint32_t rng = 12345;
  // The low bits of such a generator repeat after a few steps, the lowest one every two. Dropping
  // eight bits keeps the small remainders taken below from falling into that pattern.
  auto next = [&] { return rng = rng * 1103515245u + 12345u, rng >> 8; };
  const fs::path p = dir_ / "damaged.k5g";
  int answered = 0;
  for (const auto& seed : seeds) {
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> f = seed;
      if (round % 3 == 0) {
        // The + 1 lets the length reach the full size as well as zero, so the empty file and the
        // undamaged one are both possible.
        f.resize(next() % (f.size() + 1));
      } else {
        // One to four bytes are overwritten. Each round starts from a fresh copy of a seed, so f
        // is not empty and the remainder is never taken by zero.
        for (int k = 0, n = 1 + int(next() % 4); k < n; ++k) f[next() % f.size()] = uint8_t(next());
      }
      WriteAll(p, f);
      Bstr name;
      int32_t type = 0;
      // The results are not compared: a damaged file may still be good, for instance when the
      // changed byte lies in the comment or receives its old value. What counts is that both calls
      // return.
      link_->GetInfoInsideFile(Bstr(p.string()), &name, &type);
      auto v = WithFile(p);
      link_->LoadVariable(v.Get());
      ++answered;
    }
  }
  EXPECT_EQ(answered, 600);
}

TEST_F(LinkFiles, PathsSplitOnEitherSlash) {
  // The dot in the folder x.y must not be taken for an extension. For the base name underscores go
  // before the cut to eight, so a_very_long_name gives AVERYLON. Spaces do not go that way: "ab"
  // and six spaces already fill the eight characters, so cd is lost and the result is AB.
  const struct {
    const char* path;
    const char* stem;
    const char* base;
  } cases[] = {
      {"C:\\data\\Group_1.k5g", "Group_1", "GROUP1"},
      {"/tmp/x.y/Group_1.k5g", "Group_1", "GROUP1"},
      {"/tmp/x.y/plain", "plain", "PLAIN"},
      {"a_very_long_name.k5g", "a_very_long_name", "AVERYLON"},
      {"ab      cd.k5g", "ab      cd", "AB"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileStem(c.path), c.stem) << c.path;
    EXPECT_EQ(BaseName(c.path), c.base) << c.path;
  }
}

}  // namespace
}  // namespace qwlink::testing
