#pragma once
// A gtest check for platform::Result that prints the failure's message:
// ASSERT_TRUE(testsupport::Succeeded(sim->SaveStateFile(path))).
#include <gtest/gtest.h>

#include "platform/result.h"

namespace testsupport {

inline ::testing::AssertionResult Succeeded(const platform::Result& result) {
  if (result.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << result.message();
}

}  // namespace testsupport
