#pragma once

// The scratch folder moved to tests/support; this name stays for the tests
// still on their way in, and goes once they are.
#include "tests/support/ScratchFolder.h"

namespace pivex::engine::filetest {
using namespace ::pivex::testsupport;
}  // namespace pivex::engine::filetest
