// The marshaller table: an interface crosses processes only once its own
// library has registered it; the first registration of an IID stands.
#include <gtest/gtest.h>

#include "platform/marshal.h"

namespace {

constexpr IID kTestIid = {0x51a0c3e2, 0x7d14, 0x4b8e, {0x9a, 0x61, 0x2f, 0x0d, 0x33, 0x48, 0x5c, 0x7e}};
constexpr IID kOtherIid = {0x51a0c3e2, 0x7d14, 0x4b8e, {0x9a, 0x61, 0x2f, 0x0d, 0x33, 0x48, 0x5c, 0x7f}};

HRESULT NoProxy(std::shared_ptr<platform::LocalChannel>, void**) { return E_NOTIMPL; }
HRESULT OtherProxy(std::shared_ptr<platform::LocalChannel>, void**) { return E_FAIL; }

const platform::LocalMarshaller kFirst{&kTestIid, nullptr, &NoProxy};
const platform::LocalMarshaller kSecond{&kTestIid, nullptr, &OtherProxy};

TEST(LocalMarshallers, AnInterfaceCrossesOnlyOnceRegisteredAndTheFirstRegistrationStands) {
  EXPECT_EQ(platform::FindLocalMarshaller(kTestIid), nullptr);
  platform::RegisterLocalMarshaller(kFirst);
  platform::RegisterLocalMarshaller(kSecond);
  EXPECT_EQ(platform::FindLocalMarshaller(kTestIid), &kFirst);
  EXPECT_EQ(platform::FindLocalMarshaller(kOtherIid), nullptr);
}

}  // namespace
