// Error descriptions as a host reads them from K5Xfer loaded by ProgID: on
// the thread that made the failing call, never on another, and still there
// once the module is unloaded (the text lives in the platform runtime, not in
// the module).
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <thread>

#include "idl/link.h"
#include "link/common/link_errors.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"
#include "testsupport/temp_class_store.h"

namespace qwlink::testing {
namespace {

using platform::Bstr;

std::optional<std::string> TakeDescription() {
  const auto info = platform::GetErrorInfo();
  if (!info) return std::nullopt;
  return info->description;
}

ComPtr<ILink> NewModuleLink() {
  ComPtr<ILink> link;
  EXPECT_EQ(platform::CreateInstance(kK5XferProgId, &link), S_OK);
  return link;
}

TEST(ErrorInfoThreads, EachThreadReadsTheTextOfItsOwnFailedCall) {
  testsupport::TempClassStore store("k5xfer-errors");
  ASSERT_EQ(store.Register(QW_K5XFER_SERVER), S_OK);
  platform::ClearErrorInfo();

  // The first thread fails, then the second fails otherwise, then the first
  // reads: it finds its own text, not the later one.
  std::promise<void> first_failed, second_failed;
  std::optional<std::string> first_text, second_text;
  std::thread first([&] {
    auto link = NewModuleLink();
    EXPECT_EQ(link->AdviseStream(3, Bstr("")), LINK_E_STREAM_TYPE);
    first_failed.set_value();
    second_failed.get_future().wait();
    first_text = TakeDescription();
  });
  std::thread second([&] {
    first_failed.get_future().wait();
    auto link = NewModuleLink();
    EXPECT_EQ(link->AdviseStream(QW_SerialBlack, Bstr("COM2")), LINK_E_COMPONENT);
    second_text = TakeDescription();
    second_failed.set_value();
  });
  first.join();
  second.join();
  EXPECT_EQ(first_text, ":The given stream type is not valid.");
  EXPECT_EQ(second_text, "QWSerialB.dll:Component not found or not valid.");
  EXPECT_EQ(TakeDescription(), std::nullopt);  // this thread failed nothing
}

TEST(ErrorInfoThreads, ATextOutlivesTheModuleThatSetIt) {
  platform::ClearErrorInfo();
  {
    testsupport::TempClassStore store("k5xfer-unload");
    ASSERT_EQ(store.Register(QW_K5XFER_SERVER), S_OK);
    auto link = NewModuleLink();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->SetStream(nullptr), E_POINTER);
  }  // the last object is gone and the store unloads the module
  EXPECT_EQ(TakeDescription(), ":The parameter provided must not be NULL.");
}

}  // namespace
}  // namespace qwlink::testing
