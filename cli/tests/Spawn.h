#pragma once

// Running a program moved to tests/support; this name stays for the tests
// still on their way in, and goes once they are.
#include "tests/support/Spawn.h"

namespace pivex::cli::test {
using namespace ::pivex::testsupport;
}  // namespace pivex::cli::test
