#pragma once
#include <string>

namespace korel::test {

// A test that truly needs a process of its own (native libraries not yet loaded, the render device missing:
// what no engine reset can undo) begins so, and runs alone in a new process, in whole runs and under ctest:
//
//     if (!InFreshProcess()) return;  // here: ran this test alone in a new process and took its result
//     ...                             // there: the test itself
bool InFreshProcess();

}  // namespace korel::test
