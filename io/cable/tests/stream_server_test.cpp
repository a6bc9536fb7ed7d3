// The three stream classes as a host program meets them: created by class id
// from the registered server library, then used over a gray cable.
#include <gtest/gtest.h>

#include <filesystem>

#include "idl/cable_streams.h"
#include "idl/seqstream.h"
#include "io/cable/testing/pty_pair.h"
#include "platform/classes.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a private class registry in a temporary directory, so registering the library
// leaves the user's own registry alone.
class StreamServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time from sharing a registry or
    // deleting each other's directory.
    dir_ = fs::temp_directory_path() / ("qw-cable-classes-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ::setenv("QW_CLASS_REGISTRY", (dir_ / "classes.reg").c_str(), 1);
    // Must follow the environment change above, so that the registration lands in the temporary
    // registry.
    ASSERT_EQ(platform::RegisterServerLibrary(QW_CABLE_STREAMS), S_OK);
  }
  void TearDown() override {
    // The test body's `ComPtr`s have been released by now, so no object still needs the library
    // when it is unloaded.
    platform::FreeUnusedLibraries();
    ::unsetenv("QW_CLASS_REGISTRY");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(StreamServer, EachClassIsCreatedByItsIdAndProgId) {
  for (const CLSID& clsid : {CLSID_SerialGrayStream, CLSID_SerialBlackStream, CLSID_USBStream}) {
    ComPtr<ISeqStream> s;
    ASSERT_EQ(platform::CreateInstance(clsid, &s), S_OK);
    ASSERT_TRUE(s);
    ComPtr<IDispatch> d;
    EXPECT_EQ(s->QueryInterface(IID_IDispatch, d.PutVoid()), S_OK);
  }
  for (const char* progId : {kSerialGrayStreamProgId, kSerialBlackStreamProgId, kUSBStreamProgId}) {
    ComPtr<ISeqStream> s;
    EXPECT_EQ(platform::CreateInstance(progId, &s), S_OK) << progId;
  }
}

TEST_F(StreamServer, AGrayStreamFromTheLibraryMovesBytes) {
  cable::testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // Must stay in scope until AdvisePort has run, since that is when "COM1" is turned into the
  // terminal's path.
  cable::testing::ScopedCableSettings settings("serial1 = " + pty.SlavePath() + "\n");
  ComPtr<ISeqStream> s;
  ASSERT_EQ(platform::CreateInstance(CLSID_SerialGrayStream, &s), S_OK);
  ASSERT_EQ(s->AdvisePort("COM1"), S_OK);
  uint8_t out[] = {0x23, 0x2D, 0x00, 0x00};
  int32_t n = 0;
  ASSERT_EQ(s->Write(out, 4, &n), S_OK);
  EXPECT_EQ(pty.Take(4), (std::vector<uint8_t>{0x23, 0x2D, 0x00, 0x00}));
  ASSERT_TRUE(pty.Send({0x73, 0x56, 0x00, 0x00}));
  uint8_t in[4] = {};
  HRESULT hr = E_PENDING;
  // `n` still holds 4 from the write. That does no harm, because a new read counts from 0.
  for (int i = 0; i < 50 && hr == E_PENDING; ++i) hr = s->Read(in, 4, &n);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(in[1], 0x56);
  EXPECT_EQ(s->Close(), S_OK);
}

}  // namespace
