// The trainers trainglyph knows, by the name given on its command line.
#include "trainglyph/Mode.h"
#include "JapaneseMode.h"
#include "KoreanMode.h"

namespace trainglyph {

const std::vector<ModeEntry>& TrainModes() {
  static const std::vector<ModeEntry> modes = {
      {"korean", &MakeKoreanMode},
      {"japanese", &MakeJapaneseMode},
  };
  return modes;
}

}  // namespace trainglyph
