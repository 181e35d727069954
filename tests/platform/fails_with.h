// Checks that a platform call fails with korvo::Error and, when given, the reason.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/error.h"
#include "text/unicode.h"

namespace korvo::testing {

/// The reason of the korvo::Error the call throws; nothing when it returns.
template <class Call>
std::optional<Reason> FailureOf(Call&& call) {
  try {
    call();
  } catch (const Error& error) {
    return error.Reason();
  }
  return std::nullopt;
}

/// Success when `call` throws korvo::Error whose reason is `reason` (any reason when not given).
template <class Call>
::testing::AssertionResult FailsWith(Call&& call, std::optional<Reason> reason = std::nullopt) {
  try {
    call();
  } catch (const Error& error) {
    if (!reason || error.Reason() == *reason) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed with \"" << ToUtf8(error.Message()) << "\", expected reason \""
                                         << ToUtf8(std::wstring(ReasonText(*reason))) << "\"";
  }
  return ::testing::AssertionFailure() << "did not fail";
}

}  // namespace korvo::testing
