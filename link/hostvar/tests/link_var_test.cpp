// LinkVar, our host variable: the behaviour the link modules rely on, and
// creation by ProgID from its server library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "link/hostvar/link_var.h"
#include "platform/classes.h"

namespace {

namespace fs = std::filesystem;
using platform::Bstr;
using platform::ComPtr;
using platform::Variant;

// Reads from the descriptor's current offset, not from the start of the file, which the handle
// tests depend on. The descriptor is left open at the end of the data for the caller to close.
std::string ReadAll(int fd) {
  std::string out;
  char buf[64];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

// Gives each test a directory named after the process and the test, so runs side by side do not
// share files. The ten distinct digits in the file show from the text read at which offset a read
// began.
class LinkVarFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qw-linkvar-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    path_ = (dir_ / "a.q5p").string();
    std::ofstream(path_, std::ios::binary) << "0123456789";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string path_;
};

// Only the text tells that a field is unset: the status is S_OK, just as for a field that was set.
TEST(LinkVar, UnsetTextsAnswerTheWordEmpty) {
  ComPtr<IVar> v = LinkVar::New();
  Bstr name, file, tag;
  ASSERT_EQ(v->GetName(&name), S_OK);
  ASSERT_EQ(v->GetFile(&file), S_OK);
  ASSERT_EQ(v->GetTag(&tag), S_OK);
  EXPECT_EQ(name.Str(), "Empty");
  EXPECT_EQ(file.Str(), "Empty");
  EXPECT_EQ(tag.Str(), "Empty");
  v->SetName(Bstr("L1"));
  v->GetName(&name);
  EXPECT_EQ(name.Str(), "L1");
}

TEST(LinkVar, CreateFillsEverythingAndTextStaysLatin1) {
  ComPtr<IVar> v = LinkVar::New();
  const std::string latin1 = "A\xC1\xFF";  // bytes above 0x7F cross unchanged
  ASSERT_EQ(v->Create(Bstr("QWK5Plus"), QW_RealList, Bstr(latin1), Variant(1.5), 3, 0, 29), S_OK);
  Bstr device, name;
  // Rows and columns start at -1 so that the expected 0 columns can only come from GetDim.
  int32_t type = 0, rows = -1, cols = -1, size = 0;
  VARTYPE vt = 0;
  v->GetDevice(&device);
  v->GetName(&name);
  v->GetType(&type);
  v->GetDim(&rows, &cols);
  v->GetSize(&size);
  v->GetVARTYPE(&vt);
  EXPECT_EQ(device.Str(), "QWK5Plus");
  EXPECT_EQ(name.Str(), latin1);
  EXPECT_EQ(type, QW_RealList);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cols, 0);
  EXPECT_EQ(size, 29);
  EXPECT_EQ(vt, VT_R8);
}

TEST(LinkVar, NullOutPointersAreRefused) {
  ComPtr<IVar> v = LinkVar::New();
  EXPECT_EQ(v->GetName(nullptr), E_POINTER);
  EXPECT_EQ(v->GetHandle(nullptr), E_POINTER);
  int32_t r = 0;
  // One missing pointer is enough to refuse the call, even though the other is good.
  EXPECT_EQ(v->GetDim(&r, nullptr), E_POINTER);
  EXPECT_EQ(v->CreateWithData(Bstr(), 0, Bstr(), Variant(), 0, 0, 0, nullptr, 4), E_POINTER);
  // The negative length is reported ahead of the null pointer, so the length's sign decides before
  // the pointer does.
  EXPECT_EQ(v->CreateWithData(Bstr(), 0, Bstr(), Variant(), 0, 0, 0, nullptr, -1), E_INVALIDARG);
}

TEST_F(LinkVarFile, EveryHandleIsOwnedByItsCallerAndStartsAtTheBeginning) {
  ComPtr<IVar> v = LinkVar::New();
  ASSERT_EQ(v->SetFile(Bstr(path_)), S_OK);
  Bstr file;
  v->GetFile(&file);
  EXPECT_EQ(file.Str(), path_);

  int32_t fd1 = -1, fd2 = -1;
  ASSERT_EQ(v->GetHandle(&fd1), S_OK);
  char first[4];
  // Moves fd1 to offset 4. A descriptor made with dup would share that offset, and fd2 below would
  // then read only "456789".
  ASSERT_EQ(::read(fd1, first, 4), 4);
  // A second handle has an offset of its own: it does not start where the
  // first reader stopped.
  ASSERT_EQ(v->GetHandle(&fd2), S_OK);
  EXPECT_NE(fd1, fd2);
  EXPECT_EQ(ReadAll(fd2), "0123456789");
  EXPECT_EQ(ReadAll(fd1), "456789");
  // The caller closes its handles; the object keeps working afterwards.
  EXPECT_EQ(::close(fd1), 0);
  EXPECT_EQ(::close(fd2), 0);
  // Both earlier handles are closed by now, so this one shows that the object does not depend on a
  // descriptor it gave away.
  int32_t fd3 = -1;
  ASSERT_EQ(v->GetHandle(&fd3), S_OK);
  EXPECT_EQ(ReadAll(fd3), "0123456789");
  ::close(fd3);
}

TEST_F(LinkVarFile, AFileThatDoesNotExistYetIsKeptButHasNoHandle) {
  ComPtr<IVar> v = LinkVar::New();
  const std::string missing = (dir_ / "new.q5n").string();
  ASSERT_EQ(v->SetFile(Bstr(missing)), S_OK);
  Bstr file;
  v->GetFile(&file);
  EXPECT_EQ(file.Str(), missing);
  // Any value other than -1 would do: the failing call must overwrite it, so that a caller never
  // closes a number it does not own.
  int32_t fd = 7;
  EXPECT_TRUE(FAILED(v->GetHandle(&fd)));
  EXPECT_EQ(fd, -1);
  // Once written, the same name opens.
  std::ofstream(missing) << "x";
  ASSERT_EQ(v->GetHandle(&fd), S_OK);
  EXPECT_EQ(ReadAll(fd), "x");
  ::close(fd);
}

TEST(LinkVar, CopyCarriesEveryField) {
  ComPtr<IVar> a = LinkVar::New();
  const uint8_t raw[] = {1, 2, 3};
  a->CreateWithData(Bstr("QWK3"), QW_Program, Bstr("PRG"), Variant(Bstr("Disp 1")), 0, 0, 7, raw, 3);
  a->SetTag(Bstr("comment"));
  a->SetMemoryType(0x80);
  a->LockVar();
  ComPtr<IVar> b = LinkVar::New();
  // The lock set on the source does not stop the copy, and the target takes it over along with the
  // tag and memory type that were set after CreateWithData.
  ASSERT_EQ(a->Copy(b.Get()), S_OK);
  Bstr name, tag;
  int32_t locked = 0, len = 0;
  uint8_t mem = 0;
  b->GetName(&name);
  b->GetTag(&tag);
  b->IsVarLocked(&locked);
  b->GetMemoryType(&mem);
  b->GetDataLength(&len);
  EXPECT_EQ(name.Str(), "PRG");
  EXPECT_EQ(tag.Str(), "comment");
  EXPECT_EQ(locked, 1);
  EXPECT_EQ(mem, 0x80);
  EXPECT_EQ(len, 3);
}

TEST(LinkVar, LateBindingReachesTheSameMethods) {
  ComPtr<IVar> v = LinkVar::New();
  Variant args[2] = {Variant(Bstr("Str1"))};
  ASSERT_EQ(v->Invoke(DISPID_IVAR_SETNAME, args, 1, nullptr), S_OK);
  Variant result;
  ASSERT_EQ(v->Invoke(DISPID_IVAR_GETNAME, nullptr, 0, &result), S_OK);
  ASSERT_NE(result.AsBstr(), nullptr);
  EXPECT_EQ(result.AsBstr()->Str(), "Str1");
  args[0] = Variant(4);
  args[1] = Variant(2);
  ASSERT_EQ(v->Invoke(DISPID_IVAR_SETDIM, args, 2, nullptr), S_OK);
  Variant columns;
  // `columns` goes in empty, because GetDim only writes this argument and never reads it.
  ASSERT_EQ(v->Invoke(DISPID_IVAR_GETDIM, &columns, 1, &result), S_OK);
  EXPECT_EQ(*result.AsI4(), 4);
  EXPECT_EQ(*columns.AsI4(), 2);
  EXPECT_EQ(v->Invoke(99, nullptr, 0, &result), DISP_E_MEMBERNOTFOUND);
  // A number is not turned into text: ArgText refuses it before SetName is called.
  Variant wrong[1] = {Variant(1.0)};
  EXPECT_EQ(v->Invoke(DISPID_IVAR_SETNAME, wrong, 1, nullptr), DISP_E_TYPEMISMATCH);
}

TEST(LinkVarServer, IsCreatedByProgIdFromItsLibrary) {
  const fs::path dir = fs::temp_directory_path() / ("qw-linkvar-reg-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ::setenv("QW_CLASS_REGISTRY", (dir / "classes.reg").c_str(), 1);
  ASSERT_EQ(platform::RegisterServerLibrary(QW_LINKVAR_SERVER), S_OK);
  {
    // The inner scope releases the object before FreeUnusedLibraries runs, since the object's code
    // lives in the library that may be unloaded there.
    ComPtr<IVar> v;
    ASSERT_EQ(platform::CreateInstance(kLinkVarProgId, &v), S_OK);
    ASSERT_TRUE(v);
    v->SetType(QW_RealNum);
    int32_t t = 0;
    v->GetType(&t);
    EXPECT_EQ(t, QW_RealNum);
  }
  platform::FreeUnusedLibraries();
  ::unsetenv("QW_CLASS_REGISTRY");
  fs::remove_all(dir);
}

}  // namespace
