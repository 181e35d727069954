#include "host.h"

namespace korvo::testing {

bool UnderWine() { return false; }

}  // namespace korvo::testing
