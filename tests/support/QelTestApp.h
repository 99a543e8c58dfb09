#pragma once
// The application object for all tests of a program, made before the first
// test, so widgets can be created and painted.
#include "tests/testkit/App.h"

namespace qeltest {

inline const bool kApp = testkit::AppForEveryTest();

}  // namespace qeltest
