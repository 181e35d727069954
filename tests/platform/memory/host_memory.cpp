#include "host.h"

namespace korvo::testing {

bool UnderWine() { return false; }
bool InMemory() { return true; }

}  // namespace korvo::testing
