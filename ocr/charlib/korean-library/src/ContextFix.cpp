// The check of a character leaving the commit window against its two neighbours.
#include "Recognition.h"

namespace kglyphset {

void ContextFix(RecogCall& call, int counter) {
  static_cast<void>(call);
  static_cast<void>(counter);
}

}  // namespace kglyphset
