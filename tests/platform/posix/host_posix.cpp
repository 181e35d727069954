#include "host.h"

namespace korvo::testing {

bool UnderWine() { return false; }

bool InMemory() { return false; }

}  // namespace korvo::testing
