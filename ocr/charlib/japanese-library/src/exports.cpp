// The exports of JGLYPHSET.dll.
#include "jglyphset/JGLYPHSET.h"

#include "state.h"

extern "C" {

_regioninfo* KX_JGLYPHSET_RecogIdx(const unsigned char* bits, int width, int height, const _seg_regioninfo* seg,
                                   int /*reserved*/, const char* dictDir, JGLYPHSET_LineOut lineOut,
                                   JGLYPHSET_Cancel cancel) {
  return jglyphset::Recognise(bits, width, height, seg, dictDir, lineOut, cancel);
}

void KX_JGLYPHSET_FreeInfo(_regioninfo* regions) { charlib::FreeRegionList(regions); }

void KX_JGLYPHSET_EnableSplit2(int enable) { jglyphset::S().splitDisabled = enable == 0; }

void KX_JGLYPHSET_SetMessageHook(JGLYPHSET_MessageHook hook) { jglyphset::S().messageHook = hook; }

}  // extern "C"
