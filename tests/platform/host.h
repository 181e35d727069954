// What the contract tests need to know about the system they run on.
#pragma once

namespace korvo::testing {

/// True when the test program runs under Wine rather than Windows or POSIX.
bool UnderWine();

}  // namespace korvo::testing
