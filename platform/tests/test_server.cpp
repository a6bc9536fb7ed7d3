// A server library with two versions of one class, for the class store tests.
#include "platform/errorinfo.h"
#include "platform/inproc.h"
#include "platform/tests/test_server.h"

namespace {

template <int32_t kVersion>
class Counter : public platform::ComObject<Counter<kVersion>, ITestCounter> {
 public:
  // Increments before returning, so the first call on a new object gives 1.
  int32_t Increment() override { return ++value_; }
  int32_t Version() override { return kVersion; }
  // ComObject's constructor has already counted this object, so the answer includes it. ThisModule
  // is hidden in each module, which makes this the library's count even when the caller sits in
  // the program.
  int32_t ModuleObjects() override { return platform::ThisModule().Count(); }
  HRESULT FailWith(const char* text) override {
    platform::SetErrorDescription(text);
    return E_FAIL;
  }

 private:
  int32_t value_ = 0;
};

// The two entries differ in CLSID and numbered name but share the third argument, QwTest.Counter.
const platform::ClassEntry kClasses[] = {
    platform::MakeClassEntry<Counter<1>>(CLSID_TestCounter1, "QwTest.Counter.1", "QwTest.Counter",
                                         "Test Counter Class"),
    platform::MakeClassEntry<Counter<2>>(CLSID_TestCounter2, "QwTest.Counter.2", "QwTest.Counter",
                                         "Test Counter Class"),
};

}  // namespace

QW_INPROC_SERVER(kClasses)
