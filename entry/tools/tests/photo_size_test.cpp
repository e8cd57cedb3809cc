// Photo sizes: presets, units and resolution changes.
#include <gtest/gtest.h>

#include <fstream>

#include "testkit/TestSupport.h"
#include "tools/photo_size.h"

using namespace entrytools;

TEST(PhotoSize, PresetsAt300And350Dpi) {
  const SizePresets presets;
  // The one-inch, two-inch and identity sizes are centimetres turned into pixels and cut down: 5.0
  // / 2.54 x 350 = 688.98 gives 688. The default preset is already in pixels.
  struct Case {
    int dpi, item, width, height;
  } cases[] = {
      {300, kPresetOneInch, 295, 413}, {300, kPresetTwoInch, 413, 590}, {300, kPresetIdCard, 259, 377},
      {350, kPresetOneInch, 344, 482}, {350, kPresetTwoInch, 482, 688}, {350, kPresetIdCard, 303, 440},
      {350, kPresetDefault, 237, 330},
  };
  for (const Case& c : cases) {
    PhotoSizeEditor editor(100, 100, c.dpi);
    EXPECT_FALSE(editor.ChoosePreset(c.item, presets));
    EXPECT_EQ(editor.width, c.width) << c.dpi << " " << c.item;
    EXPECT_EQ(editor.height, c.height) << c.dpi << " " << c.item;
    EXPECT_EQ(editor.widthText, std::to_string(c.width));
  }
  PhotoSizeEditor custom(123, 456, 300);
  // Only the custom item returns true, and it leaves the current size alone.
  EXPECT_TRUE(custom.ChoosePreset(kPresetCustom, presets));
  EXPECT_EQ(custom.width, 123);
}

TEST(PhotoSize, UnitsShowTheSameSize) {
  PhotoSizeEditor editor(237, 330, 350);
  editor.ShowIn(SizeUnit::kInch);
  // 237 / 350 = 0.677 inches, and times 2.54 this is 1.72 cm. Changing the unit rewrites only the
  // texts.
  EXPECT_EQ(editor.widthText + " x " + editor.heightText, "0.68 x 0.94");
  editor.ShowIn(SizeUnit::kCm);
  EXPECT_EQ(editor.widthText + " x " + editor.heightText, "1.72 x 2.39");
  editor.ChoosePreset(kPresetOneInch, SizePresets{});
  EXPECT_EQ(editor.widthText + " x " + editor.heightText, "2.50 x 3.50") << "presets in cm as given";

  PhotoSizeEditor typed(237, 330, 300);
  typed.ShowIn(SizeUnit::kCm);
  EXPECT_TRUE(typed.TypeWidth("2"));
  // 2 cm at 300 dpi is 2 / 2.54 x 300 = 236.2, cut to 236.
  EXPECT_EQ(typed.width, 236);
  typed.ShowIn(SizeUnit::kInch);
  EXPECT_TRUE(typed.TypeHeight("1.5"));
  EXPECT_EQ(typed.height, 450);
  // Unreadable text is refused and the last valid height stays.
  EXPECT_FALSE(typed.TypeHeight("wide"));
  EXPECT_EQ(typed.height, 450);
}

TEST(PhotoSize, ResolutionKeepsThePhysicalSizeAndIsAppliedWhole) {
  PhotoSizeEditor editor(237, 330, 300);
  EXPECT_TRUE(editor.ApplyDpi("600"));
  // Pixels scale with the resolution, 237 x 600 / 300 = 474, so the printed size stays the same.
  EXPECT_EQ(editor.width, 474);
  EXPECT_EQ(editor.height, 660);
  EXPECT_EQ(editor.widthText, "474");
  for (const char* bad : {"0", "-5", "abc", "", "3.5"}) {
    EXPECT_FALSE(editor.ApplyDpi(bad)) << bad;
    EXPECT_FALSE(ValidDpi(bad).has_value()) << bad;
  }
  EXPECT_EQ(editor.width, 474) << "refused texts change nothing";
  // The full text 300 -> 30 -> 300 only ever applies complete values.
  PhotoSizeEditor back(237, 330, 300);
  back.ApplyDpi("350");
  // 237 x 350 / 300 = 276.5 is cut to 276, not rounded up.
  EXPECT_EQ(back.width, 276);
  EXPECT_EQ(back.height, 385);
}

TEST(PhotoSize, PresetFile) {
  testkit::TempFolder folder;
  const std::string ini = folder.File(kSizePresetFile);
  // Each line covers another fault: a unit after the number, an empty value, no number at all, and
  // a height and a section left out. Only absent or empty values take the built-in size; "abc"
  // reads as 0.
  std::ofstream(ini) << "[one]\r\nwidth=2.6cm\r\nheight=\r\n[two]\r\nwidth=abc\r\n";
  const SizePresets p = LoadSizePresets(ini);
  EXPECT_FLOAT_EQ(p.oneWidth, 2.6f) << "leading digits count";
  EXPECT_FLOAT_EQ(p.oneHeight, 3.5f) << "an empty value takes the built-in one";
  EXPECT_FLOAT_EQ(p.twoWidth, 0.0f) << "no number reads as 0";
  EXPECT_FLOAT_EQ(p.idHeight, 3.2f);
  EXPECT_FLOAT_EQ(LoadSizePresets(folder.File("missing.ini")).twoHeight, 5.0f);
}
