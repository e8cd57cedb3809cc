#include "imaging/bitmap.h"

void GrayWeighted(const C24BitMap&, C256BitMap&) {}
void GrayByMaxChannel(const C24BitMap&, C256BitMap&) {}
void GrayByMinChannel(const C24BitMap&, C256BitMap&) {}
void BinarizeDark(const C256BitMap&, int, C256BitMap&) {}
uint8_t GrayWeightedPixel(uint8_t, uint8_t, uint8_t) { return 0; }
