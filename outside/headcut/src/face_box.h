// face_box.h - the box of a face that the head cut scales to the output size.
#pragma once

namespace headcut {

struct Box {
  double left = 0, top = 0, width = 0, height = 0;
};

// The box of ff.h note 2 for a face square (x, y, side) on a pictureWidth x pictureHeight picture.
Box BoxForFace(double x, double y, double side, int pictureWidth, int pictureHeight, int outWidth,
               int outHeight, double widthRatio, double topRatio);

}  // namespace headcut
