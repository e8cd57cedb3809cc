// progress_windows_qt.h - the Qt side of the progress windows' layer, for programs and tests that
// show or inspect the windows.
//
// Index
//   WindowWidget    the widget of a window (null for a null or destroyed handle)
//   WindowSurface   a copy of what the window's own device context holds (null image without one)
#pragma once

#include <QImage>

#include "area/progress_windows.h"

class QWidget;

namespace area::win {

OCRWIN_API QWidget* WindowWidget(HWND window);
OCRWIN_API QImage WindowSurface(HWND window);

}  // namespace area::win
