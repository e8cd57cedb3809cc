// face.h - the face library: the face search, the eye search, the head-crop geometry and the
// skin-colour face box.
#pragma once

#include "face/eye_search.h"
#include "face/face_check.h"
#include "face/face_search.h"
#include "face/head_crop.h"
#include "face/skin_face.h"
