/*
 * Answers a first-generation read with -34, leaving image and result untouched.
 */
#include "Fields.h"
#include "Pipelines.h"

namespace zdv {
int FirstGenerationRead(GreyImage&, const char*, const char*, zdv_card_result*) { return -34; }

}  // namespace zdv
