// prune.h - noisy and enclosed lines taken out of a Japanese recognition result.
//
//   IsNoisyLine            more than three quarters of a long line's characters are doubtful
//   PruneRecognizedLines   noisy first and last lines of regions of more than 3 lines, and small
//                          lines of at most 2 characters that lie inside another line, removed
#pragma once

#include "charlib/records.h"

namespace rowsplit::japanese {

bool IsNoisyLine(const _lineinfo* line);
void PruneRecognizedLines(_regioninfo* result);

}  // namespace rowsplit::japanese
