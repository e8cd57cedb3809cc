// openmp.h - the OpenMP teams of the outside libraries (Tesseract, ImageMagick) kept to one
// thread in the suite's programs.
//
//   LimitOpenMpThreads(argv)   called first in main, with main's own argv
//
// Notes
//  1. Without OMP_THREAD_LIMIT in the environment it sets the variable to 1; an operator's own
//     value is kept. Each thread of a team spin-waits for work, which on a busy machine holds
//     processors the other programs and the program's own workers need.
//  2. The OpenMP runtime reads the variable once, when it is loaded. A program that loaded it
//     with its own libraries starts its executable again, once, with the same arguments; a
//     program that loads it later (dlopen) goes on at once.
#pragma once

namespace platform {

void LimitOpenMpThreads(char** argv);

}  // namespace platform
