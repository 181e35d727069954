// Checks that a platform call fails with korvo::Error and, when given, the reason.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"

namespace korvo::testing {

/// Success when `call` throws korvo::Error whose reason is `reason` (any reason when empty).
template <class Call>
::testing::AssertionResult FailsWith(Call&& call, const std::wstring& reason = L"") {
  try {
    call();
  } catch (const Error& error) {
    if (reason.empty() || error.Reason() == reason) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed with \"" << ToUtf8(error.Message()) << "\", expected reason \""
                                         << ToUtf8(reason) << "\"";
  }
  return ::testing::AssertionFailure() << "did not fail";
}

}  // namespace korvo::testing
