/*
 * Strips a closing 族 from result slot 4, unless that character is all the slot holds.
 */
#include <cstring>

#include "Pipelines.h"

namespace zdv {

void LastTouch(zdv_card_result* result) {
  char* nation = result->slot[4];
  const size_t n = strnlen(nation, ZDV_SLOT_BYTES);
  static const char kZu[] = "族";
  if (n >= 3 && std::memcmp(nation + n - 2, kZu, 2) == 0) {
    nation[n - 2] = '\0';
    nation[n - 1] = '\0';
  }
}

}  // namespace zdv
