// The replay of a fuzz program's saved inputs in the plain and sanitizer
// builds (tamblero_fuzz_target in cmake/Project.cmake).
#pragma once

namespace test_support {

// Hands every file named in argv[1..], and every file below a folder named
// there, to the program's LLVMFuzzerTestOneInput once, in name order; 0 when
// all of them ran, 1 when one cannot be read, 2 without arguments.
int fuzz_replay(int argc, char** argv);

}  // namespace test_support
