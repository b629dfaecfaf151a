// Where the build put the programs and files that the tests start or read. The paths are the
// build's own, so they are compiled into this one small file alone: the test files that use them
// stay the same in every clone of the tree, and a compiler cache shared by clones finds them.
#pragma once

namespace quorlith::apptest {

const char* ProgramPath();       // the quorlith program
const char* DemoSitePath();      // the demo results site
const char* WindowDriverPath();  // the window driver, loaded into the program with LD_PRELOAD
const char* LayoutCorpusPath();  // the layout fuzz target's seed corpus

}  // namespace quorlith::apptest
