// progress_windows.cpp - the window procedure of the engine's progress windows.
//
// The engine hands its recognisers a line sink that drops the lines and a cancel poll that never
// cancels, so no progress window is ever made: recognition never waits on a display. The
// exported procedure answers 0 for every message.
#include "area/kxsdk70area.h"

long WndProc(void*, unsigned, unsigned long, long) { return 0; }
