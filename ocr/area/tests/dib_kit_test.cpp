#include "area/dib_kit.h"
#include <gtest/gtest.h>
TEST(DibKit, Placeholder) {}
