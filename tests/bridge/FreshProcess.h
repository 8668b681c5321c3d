#pragma once
#include <string>

namespace korel::test {

// Native libraries and the bridge's entries stay for the life of a process, so a test that needs them not yet
// loaded runs in a process of its own:
//
//     if (!InFreshProcess()) return;  // here: ran this test alone in a new process and took its result
//     ...                             // there: the test itself
bool InFreshProcess();

}  // namespace korel::test
