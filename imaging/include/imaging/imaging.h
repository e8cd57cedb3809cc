// imaging.h - the whole image library: bitmaps and BMP files, resampling, rotation and crops,
// wildcard file lists, the paste-card photo quadrilateral and the card template region store.
#pragma once

#include "imaging/bitmap.h"
#include "imaging/file_enum.h"
#include "imaging/four_pt.h"
#include "imaging/head_region.h"
#include "imaging/resample.h"
