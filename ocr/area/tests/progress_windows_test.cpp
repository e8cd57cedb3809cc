// The engine's window layer and its progress window: classes registered once, windows bound to
// their objects at creation, Cancel and close setting the flag, the text view's lines and scroll.
#include <gtest/gtest.h>

#include <string>

#include "area/progress_windows.h"

namespace {

using namespace area;

struct Classes {
  Classes() {
    RegisterChildWindowClass();
    RegisterPopupWindowClass();
  }
};

TEST(WindowLayer, ASecondRegistrationAnswersZero) {
  RegisterChildWindowClass();
  RegisterPopupWindowClass();
  EXPECT_EQ(RegisterChildWindowClass(), 0);
  EXPECT_EQ(RegisterPopupWindowClass(), 0);
  EXPECT_TRUE(LayerClassExists("OCRChildWindow"));
  EXPECT_TRUE(LayerClassExists("OCRPopupWindow"));
  // A window of a class that does not exist is not made; calls on it do nothing.
  EXPECT_EQ(CreateWindowEx("NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(SendMessage(nullptr, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(GetClientRect(nullptr).right, 0);
}

// Messages before the object is bound get the default procedure; from WM_CREATE on they reach
// the object, and none reaches it once it is being destroyed.
TEST(WindowLayer, WindowsAreBoundToTheirObjectsAtCreation) {
  Classes classes;
  struct Probe : CPopupWindow {
    Probe() : CPopupWindow("probe", 0, 1, 2, 30, 40, 0, nullptr) {}
    LRESULT HandleMessage(unsigned message, WPARAM w, LPARAM l) override {
      ++heard;
      return message == 0x7777 ? 42 : CPopupWindow::HandleMessage(message, w, l);
    }
    int heard = 0;
  };
  auto* probe = new Probe;
  ASSERT_NE(probe->hwnd, nullptr);
  EXPECT_EQ(GetWindowLong(probe->hwnd), static_cast<CWindow*>(probe));
  EXPECT_EQ(WindowProcedure(probe->hwnd, 0x7777, 0, 0), 42);
  // Only the message after construction reached the probe: WM_CREATE went to the popup's own
  // handler while the popup was being built.
  EXPECT_EQ(probe->heard, 1);
  EXPECT_NE(GetWindowLong(probe->hwnd), nullptr);
  EXPECT_EQ(GetWindowRect(probe->hwnd).right, 31);
  HWND w = probe->hwnd;
  delete probe;
  EXPECT_FALSE(IsWindow(w));
  // An unbound window takes WM_CREATE's object from the creation parameter.
  HWND bare = CreateWindowEx("OCRPopupWindow", "", WS_POPUP, 0, 0, 5, 5, nullptr, 0, nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(GetWindowLong(bare), nullptr);
  EXPECT_EQ(WindowProcedure(bare, WM_COMMAND, 0, 0), 0);
  DestroyWindow(bare);
}

TEST(ProgressWindow, CancelCloseAndCommandsSetTheFlagAndKeepTheWindow) {
  Classes classes;
  const struct {
    unsigned message;
    WPARAM wParam;
  } cases[] = {{WM_COMMAND, WPARAM(kCancelButtonId)}, {WM_CLOSE, 0}, {WM_COMMAND, 12345}};
  for (const auto& c : cases) {
    CRecgoViewer viewer(nullptr);
    ASSERT_NE(viewer.hwnd, nullptr);
    EXPECT_EQ(viewer.IsCancelled(), 0);
    EXPECT_EQ(SendMessage(viewer.hwnd, c.message, c.wParam, 0), 0);
    EXPECT_EQ(viewer.IsCancelled(), 1) << c.message;
    EXPECT_TRUE(IsWindow(viewer.hwnd));
    EXPECT_TRUE(IsWindowVisible(viewer.hwnd));
  }
}

TEST(ProgressWindow, LayoutOfThePopupItsViewAndItsButton) {
  Classes classes;
  HWND popup, button, view;
  {
    CRecgoViewer viewer(nullptr);
    popup = viewer.hwnd, button = viewer.cancelButton, view = viewer.textViewer->hwnd;
    EXPECT_EQ(WindowCaption(popup), "\xE1\xB0\xCD\xD8OCR--\xD5\xFD\xD4\xDA\xCA\xB6\xB1\xF0...");
    const LayerRect frame = GetWindowRect(popup);
    EXPECT_EQ(frame.left, 80);
    EXPECT_EQ(frame.top, 50);
    EXPECT_EQ(frame.right - frame.left, 500);
    EXPECT_EQ(frame.bottom - frame.top, 350);
    const LayerRect v = GetWindowRect(view);
    EXPECT_EQ(v.left, 8);
    EXPECT_EQ(v.right - v.left, 484);
    EXPECT_EQ(v.bottom - v.top, 280);
    EXPECT_EQ(GetDlgCtrlID(view), kTextViewId);
    const LayerRect b = GetWindowRect(button);
    EXPECT_EQ(b.left, 210);
    EXPECT_EQ(b.top, 302);
    EXPECT_EQ(GetDlgCtrlID(button), kCancelButtonId);
    EXPECT_EQ(WindowCaption(button), "Cancel");
    EXPECT_EQ(GetCapture(), button);
    EXPECT_EQ(viewer.textViewer->columns, 484 / kFixedFontWidth);
    EXPECT_EQ(viewer.textViewer->rows, 280 / kFixedFontHeight);
    EXPECT_EQ(WindowBackground(view), Brush::kWhite);
    EXPECT_EQ(SendMessage(popup, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(WindowBackground(popup), Brush::kLightGrey);
  }
  // The popup goes with its view and its button.
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_FALSE(IsWindow(button));
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(GetCapture(), nullptr);
}

// A view of 10 columns and 3 rows.
TEST(TextView, LinesWrapBeforeTheLastColumnAndScrollOnTheLastRow) {
  Classes classes;
  CPopupWindow owner("", 0, 0, 0, 200, 200, 0, nullptr);
  CTextViewer view(0, 0, 10 * kFixedFontWidth, 3 * kFixedFontHeight, kTextViewId, owner.hwnd);
  ASSERT_EQ(view.columns, 10);
  ASSERT_EQ(view.rows, 3);
  view.PutText("abc");
  EXPECT_EQ(view.column, 3);
  view.PutText("1234567");  // 3 + 7 reaches the last column: a new line first
  EXPECT_EQ(view.row, 1);
  EXPECT_EQ(view.column, 7);
  view.PutText("\n");
  view.PutText("xy");
  EXPECT_EQ(view.Screen()[0], "abc       ");
  EXPECT_EQ(view.Screen()[1], "1234567   ");
  EXPECT_EQ(view.Screen()[2], "xy        ");
  // "\n" on the last row scrolls up by one line; the text goes on the last row.
  view.PutText("\n");
  view.PutText("last");
  EXPECT_EQ(view.row, 2);
  EXPECT_EQ(view.Screen()[0], "1234567   ");
  EXPECT_EQ(view.Screen()[1], "xy        ");
  EXPECT_EQ(view.Screen()[2], "last      ");
  // A text longer than a line is not broken: what passes the edge is cut.
  view.PutText("\n");
  view.PutText("abcdefghijklmn");
  EXPECT_EQ(view.Screen()[2], "abcdefghij");
  EXPECT_EQ(view.column, 14);
  EXPECT_TRUE(view.CaretVisible());
}

}  // namespace
