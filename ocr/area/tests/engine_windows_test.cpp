// The engine and its progress windows in a program without any Qt application: recognition
// registers the window classes and goes on when they exist, and a progress window made there
// stays inert instead of needing a display.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>
#include <string>

#include "area/kxsdk70area.h"
#include "area/progress_windows.h"
#include "testkit/TestSupport.h"
#include "testkit/TextPage.h"

using namespace area::win;

namespace kx70 = area::kx70;

namespace {

std::unique_ptr<testkit::TempFolder> g_folder;
std::string g_page;  // a page of one line, rendered before the tests with a Qt application that is gone

}  // namespace

TEST(EngineWindows, RecognitionRegistersTheClassesWithoutAnyWindow) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  ASSERT_FALSE(GetClassInfoA(nullptr, "OCRPopupWindow", nullptr));
  ASSERT_FALSE(GetClassInfoA(nullptr, "OCRChildWindow", nullptr));
  int instance = 0;
  SetModuleInstance(&instance);
  std::string data = testkit::LibraryDirectory();
  ASSERT_EQ(KXOCRInit70(data.data(), 1, 0, 2), kx70::kOk);
  EXPECT_EQ(ModuleInstance(), nullptr);

  std::string img = g_page, out = g_folder->File("OcrResult.txt");
  ASSERT_EQ(KXOCRRecognizeFile70(img.data(), out.data(), 0, 0), kx70::kOk);
  WNDCLASSA popup, child;
  ASSERT_TRUE(GetClassInfoA(nullptr, "OCRPopupWindow", &popup));
  ASSERT_TRUE(GetClassInfoA(nullptr, "OCRChildWindow", &child));
  EXPECT_EQ(popup.background, WHITE_BRUSH);
  EXPECT_EQ(child.background, LTGRAY_BRUSH);
  EXPECT_EQ(RegisterPopupWindowClass(), 0);
  EXPECT_EQ(RegisterChildWindowClass(), 0);

  // The next recognition finds the classes there and goes on.
  ASSERT_EQ(KXOCRRecognizeFile70(img.data(), out.data(), 0, 0), kx70::kOk);
  EXPECT_EQ(KXOCRTerm70(), kx70::kOk);
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST(EngineWindows, WithoutAWidgetApplicationTheProgressWindowIsInert) {
  RegisterPopupWindowClass();
  RegisterChildWindowClass();
  CRecgoViewer viewer(nullptr);
  EXPECT_EQ(viewer.hwnd, nullptr);
  ASSERT_NE(viewer.textViewer, nullptr);
  EXPECT_EQ(viewer.textViewer->hwnd, nullptr);
  EXPECT_EQ(viewer.cancelButton, nullptr);
  viewer.PutText("page 1");
  viewer.PutText("\n");
  EXPECT_EQ(viewer.textViewer->row, 0);
  EXPECT_EQ(viewer.IsCancelled(), 0);
  EXPECT_EQ(WndProc(viewer.hwnd, WM_COMMAND, 0, 0), 0);
  EXPECT_EQ(viewer.IsCancelled(), 0);
}

int main(int argc, char** argv) {
  g_folder = std::make_unique<testkit::TempFolder>("ocr-windows");
  g_page = g_folder->File("page.bmp");
  {
    QGuiApplication app(argc, argv);
    testkit::TextPageLayout layout;
    layout.lines = {"编号 12345678"};
    if (!testkit::SaveTextPage(layout, g_page)) return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  g_folder.reset();
  return rc;
}
