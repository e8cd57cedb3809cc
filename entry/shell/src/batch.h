// batch.h - photoentry's --batch command: the paste-card road over a folder, with no window.
#pragma once

#include <string>

namespace shell {

// Opens picture and runs the extract command with batch processing on for this run only
// (setting.dat is not changed) over the pictures of its folder with picture's extension. Each
// sheet's result and the operator's messages are printed; every question is answered with its
// first button. Returns 0 when every sheet went through, 1 otherwise (2 when the program cannot
// start: its branding file is missing, another photoentry runs in its program folder or on the
// sheet folder, or setting.dat holds no usable settings record).
int RunBatchCommand(const std::string& picture);

}  // namespace shell
