// The progress windows on the offscreen Qt platform: class registration, the binding of objects to
// windows, the progress window's layout and cancel paths, and the text view's lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "area/progress_windows.h"
#include "area/progress_windows_qt.h"

using namespace area::win;

namespace {

constexpr UINT kUserMessage = 0x0400;

// Removes all Qt's deferred deletions (windows destroyed from inside their own event handlers).
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void RegisterBoth() {
  RegisterChildWindowClass();
  RegisterPopupWindowClass();
}

struct Recorder : CWindow {
  std::vector<UINT> seen;
  LRESULT HandleMessage(UINT message, WPARAM, LPARAM) override {
    seen.push_back(message);
    return message == kUserMessage ? 7 : 0;
  }
};

LRESULT ForeignProc(HWND, UINT, WPARAM, LPARAM) { return 42; }

// Pixels darker than mid-grey in rows [top, top + height) of a surface.
int InkInRows(const QImage& image, int top, int height) {
  int ink = 0;
  for (int y = std::max(top, 0); y < std::min(top + height, image.height()); ++y)
    for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128;
  return ink;
}

}  // namespace

TEST(WindowClasses, SecondRegistrationAnswersZeroAndChangesNothing) {
  struct Case {
    const char* name;
    int (*reg)();
    StockBrush brush;
  };
  for (const Case& c : {Case{"OCRChildWindow", RegisterChildWindowClass, LTGRAY_BRUSH},
                        Case{"OCRPopupWindow", RegisterPopupWindowClass, WHITE_BRUSH}}) {
    SCOPED_TRACE(c.name);
    UnregisterClassA(c.name, nullptr);
    const int atom = c.reg();
    EXPECT_NE(atom, 0);
    WNDCLASSA wc;
    ASSERT_TRUE(GetClassInfoA(nullptr, c.name, &wc));
    EXPECT_EQ(wc.proc, &WindowProcedure);
    EXPECT_EQ(wc.background, c.brush);
    EXPECT_EQ(wc.style, CS_HREDRAW | CS_VREDRAW);
    EXPECT_EQ(wc.windowExtra, int(sizeof(intptr_t)));
    EXPECT_EQ(wc.icon, nullptr);
    EXPECT_EQ(c.reg(), 0);

    // A class of the same name (names are case-insensitive) stays as it was registered.
    ASSERT_TRUE(UnregisterClassA(c.name, nullptr));
    WNDCLASSA foreign;
    foreign.proc = ForeignProc;
    foreign.background = c.brush == WHITE_BRUSH ? LTGRAY_BRUSH : WHITE_BRUSH;
    const std::string lower = QString(c.name).toLower().toStdString();
    foreign.className = lower.c_str();
    ASSERT_NE(RegisterClassA(foreign), 0);
    EXPECT_EQ(c.reg(), 0);
    ASSERT_TRUE(GetClassInfoA(nullptr, c.name, &wc));
    EXPECT_EQ(wc.proc, &ForeignProc);
    EXPECT_EQ(wc.background, foreign.background);
    ASSERT_TRUE(UnregisterClassA(c.name, nullptr));

    // Under another module instance the class is another class.
    int instance = 0;
    SetModuleInstance(&instance);
    EXPECT_NE(c.reg(), 0);
    EXPECT_TRUE(UnregisterClassA(c.name, &instance));
    SetModuleInstance(nullptr);
    EXPECT_NE(c.reg(), 0);
  }
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr), nullptr);
  // A class with a window cannot go.
  HWND w = CreateWindowExA(0, "OCRPopupWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(UnregisterClassA("OCRPopupWindow", nullptr));
  DestroyWindow(w);
}

TEST(WindowProcedure, ObjectBoundAtCreateGetsEveryLaterMessage) {
  RegisterBoth();
  Recorder rec;
  HWND w = CreateWindowExA(0, "OCRPopupWindow", "t", WS_POPUP, 0, 0, 40, 30, nullptr, 0, nullptr,
                           static_cast<CWindow*>(&rec));
  ASSERT_NE(w, nullptr);
  // WM_NCCREATE came before the binding: the default handling had it.
  EXPECT_EQ(rec.seen, std::vector<UINT>{WM_CREATE});
  EXPECT_EQ(GetWindowLongPtrA(w, 0), reinterpret_cast<intptr_t>(static_cast<CWindow*>(&rec)));
  EXPECT_EQ(SendMessageA(w, kUserMessage, 1, 2), 7);
  // The object answers WM_CLOSE itself: the window stays.
  EXPECT_EQ(SendMessageA(w, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_EQ(rec.seen, (std::vector<UINT>{WM_CREATE, kUserMessage, WM_CLOSE, WM_DESTROY}));

  // Without an object every message has the default handling; WM_CLOSE destroys the window, and
  // calls on its handle do nothing from then on.
  HWND bare = CreateWindowExA(0, "OCRPopupWindow", "t", WS_POPUP, 0, 0, 40, 30, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(SendMessageA(bare, kUserMessage, 0, 0), 0);
  EXPECT_EQ(SendMessageA(bare, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(bare));
  for (HWND gone : {bare, w, static_cast<HWND>(nullptr)}) {
    RECT r;
    EXPECT_FALSE(GetClientRect(gone, &r));
    EXPECT_FALSE(ShowWindow(gone, SW_SHOW));
    EXPECT_EQ(SendMessageA(gone, kUserMessage, 0, 0), 0);
    EXPECT_EQ(GetWindowLongPtrA(gone, 0), 0);
    EXPECT_EQ(GetDC(gone), nullptr);
    EXPECT_FALSE(DestroyWindow(gone));
  }

  // A popup object is bound while its constructor runs: WM_CREATE goes to the popup's own
  // handler, every later message to the finished object.
  struct Probe : CPopupWindow {
    Probe() : CPopupWindow("probe", 0, 1, 2, 30, 40, 0, nullptr) {}
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
      ++heard;
      return message == kUserMessage ? 42 : CPopupWindow::HandleMessage(message, wParam, lParam);
    }
    int heard = 0;
  };
  auto* probe = new Probe;
  ASSERT_NE(probe->hwnd, nullptr);
  EXPECT_EQ(GetWindowLongPtrA(probe->hwnd, 0), reinterpret_cast<intptr_t>(static_cast<CWindow*>(probe)));
  EXPECT_EQ(WindowProcedure(probe->hwnd, kUserMessage, 0, 0), 42);
  EXPECT_EQ(probe->heard, 1);
  EXPECT_EQ(WindowWidget(probe->hwnd)->geometry(), QRect(1, 2, 30, 40));
  const HWND probed = probe->hwnd;
  delete probe;
  EXPECT_FALSE(IsWindow(probed));

  // A popup object closed from its title bar is destroyed by the default handling; the object
  // outlives its window and its calls do nothing.
  {
    CPopupWindow popup("p", WS_CAPTION | WS_SYSMENU, 10, 10, 60, 40, 0, nullptr);
    ASSERT_NE(popup.hwnd, nullptr);
    popup.Show(SW_SHOW);
    EXPECT_TRUE(WindowWidget(popup.hwnd)->close());
    FlushDeletes();
    EXPECT_FALSE(IsWindow(popup.hwnd));
    popup.Move(0, 0, 10, 10, true);
  }
  // A child window needs a living parent.
  EXPECT_EQ(CreateWindowExA(0, "OCRChildWindow", "", WS_CHILD, 0, 0, 5, 5, bare, 1, nullptr, nullptr), nullptr);
}

TEST(ProgressWindow, LayoutOfTheWindow) {
  RegisterBoth();
  HWND popupHandle, viewHandle, buttonHandle;
  {
    CRecgoViewer viewer(nullptr);
    ASSERT_NE(viewer.hwnd, nullptr);
    QWidget* popup = WindowWidget(viewer.hwnd);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->windowTitle(), QString::fromUtf8("岚拓OCR--正在识别..."));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pos(), QPoint(80, 50));
    EXPECT_EQ(popup->size(), QSize(500, 350));

    ASSERT_NE(viewer.textViewer, nullptr);
    CTextViewer& view = *viewer.textViewer;
    EXPECT_EQ(GetDlgCtrlID(view.hwnd), 3081);
    EXPECT_EQ(WindowWidget(view.hwnd)->geometry(), QRect(8, 8, 484, 280));
    RECT client;
    ASSERT_TRUE(GetClientRect(view.hwnd, &client));
    EXPECT_EQ(client.right, 482);  // inside the border
    EXPECT_EQ(client.bottom, 278);
    ASSERT_GT(view.charWidth, 0);
    ASSERT_GT(view.charHeight, 0);
    EXPECT_EQ(view.columns, 482 / view.charWidth);
    EXPECT_EQ(view.rows, 278 / view.charHeight);

    auto* button = qobject_cast<QPushButton*>(WindowWidget(viewer.cancelButton));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Cancel");
    EXPECT_EQ(GetDlgCtrlID(viewer.cancelButton), 3082);
    EXPECT_EQ(button->geometry(), QRect(210, 302, 80, 24));
    EXPECT_TRUE(button->isVisible());

    // The client area is light grey, the text view white inside a black border.
    const QImage shot = popup->grab().toImage();
    EXPECT_EQ(shot.pixel(3, 340), qRgb(192, 192, 192));
    EXPECT_EQ(shot.pixel(8, 100), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(200, 100), qRgb(255, 255, 255));
    EXPECT_EQ(SendMessageA(viewer.hwnd, WM_ERASEBKGND, 0, 0), 1);
    popupHandle = viewer.hwnd, viewHandle = view.hwnd, buttonHandle = viewer.cancelButton;
  }
  // The popup goes with its view and its button.
  EXPECT_FALSE(IsWindow(popupHandle));
  EXPECT_FALSE(IsWindow(viewHandle));
  EXPECT_FALSE(IsWindow(buttonHandle));
}

TEST(ProgressWindow, EveryCancelPathSetsTheFlagAndLeavesTheWindowOpen) {
  RegisterBoth();
  struct Case {
    const char* what;
    std::function<void(CRecgoViewer&)> act;
  };
  const std::vector<Case> cases = {
      {"the Cancel button",
       [](CRecgoViewer& v) {
         QTest::mouseClick(WindowWidget(v.cancelButton), Qt::LeftButton);
       }},
      {"the title bar's close", [](CRecgoViewer& v) { EXPECT_FALSE(WindowWidget(v.hwnd)->close()); }},
      {"the Cancel button's command",
       [](CRecgoViewer& v) {
         EXPECT_EQ(SendMessageA(v.hwnd, WM_COMMAND, MakeWParam(CRecgoViewer::kCancelId, BN_CLICKED),
                                reinterpret_cast<LPARAM>(v.cancelButton)),
                   0);
       }},
      {"a WM_CLOSE message", [](CRecgoViewer& v) { EXPECT_EQ(SendMessageA(v.hwnd, WM_CLOSE, 0, 0), 0); }},
      {"another command",
       [](CRecgoViewer& v) { EXPECT_EQ(SendMessageA(v.hwnd, WM_COMMAND, MakeWParam(4711, 0), 0), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRecgoViewer viewer(nullptr);
    ASSERT_NE(viewer.hwnd, nullptr);
    EXPECT_EQ(viewer.IsCancelled(), 0);
    c.act(viewer);
    FlushDeletes();
    EXPECT_EQ(viewer.IsCancelled(), 1);
    EXPECT_TRUE(IsWindow(viewer.hwnd));
    EXPECT_TRUE(IsWindowVisible(viewer.hwnd));
    EXPECT_TRUE(IsWindow(viewer.cancelButton));
  }
}

// Widgets live on the application's thread: a progress window made on another thread (where the
// engine may run) gets no window and stays inert.
TEST(ProgressWindow, OffTheApplicationThreadNoWindowIsMade) {
  RegisterBoth();
  HWND made = reinterpret_cast<HWND>(1);
  int cancelled = -1;
  std::thread worker([&] {
    CRecgoViewer viewer(nullptr);
    made = viewer.hwnd;
    viewer.PutText("page 1");
    viewer.PutText("\n");
    SendMessageA(viewer.hwnd, WM_COMMAND, 0, 0);
    cancelled = viewer.IsCancelled();
  });
  worker.join();
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(cancelled, 0);
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST(TextView, TextReachingTheLastColumnStartsANewLineFirst) {
  RegisterBoth();
  CRecgoViewer viewer(nullptr);
  CTextViewer& view = *viewer.textViewer;
  const int C = view.columns;
  ASSERT_GT(C, 8);
  struct Case {
    int before;  // characters already on the line
    int length;
    int row, column;  // the caret afterwards
  };
  const Case cases[] = {
      {0, C - 1, 0, C - 1},  // one short of the last column
      {0, C, 1, C},          // an exact fit goes to the next line
      {3, C - 4, 0, C - 1},
      {3, C - 3, 1, C - 3},
      {0, C + 5, 1, C + 5},  // longer than a line: not broken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "before " << c.before << " length " << c.length);
    CRecgoViewer v(nullptr);
    CTextViewer& t = *v.textViewer;
    if (c.before) v.PutText(std::string(size_t(c.before), 'x').c_str());
    v.PutText(std::string(size_t(c.length), 'M').c_str());
    EXPECT_EQ(t.row, c.row);
    EXPECT_EQ(t.column, c.column);
    const QImage s = WindowSurface(t.hwnd);
    EXPECT_GT(InkInRows(s, c.row * t.charHeight, t.charHeight), 0);
    if (c.row == 1 && !c.before) {
      EXPECT_EQ(InkInRows(s, 0, t.charHeight), 0);
    }
  }
}

TEST(TextView, NewLineOnTheLastRowScrollsUpOneLine) {
  RegisterBoth();
  CRecgoViewer viewer(nullptr);
  CTextViewer& t = *viewer.textViewer;
  ASSERT_GT(t.rows, 2);
  viewer.PutText("line 0");
  for (int i = 1; i < t.rows; ++i) {
    viewer.PutText("\n");
    viewer.PutText(("line " + std::to_string(i)).c_str());
  }
  ASSERT_EQ(t.row, t.rows - 1);
  const QImage before = WindowSurface(t.hwnd);
  const int w = before.width(), h = before.height(), ch = t.charHeight;
  ASSERT_GT(InkInRows(before, 0, ch), 0);

  viewer.PutText("\n");
  EXPECT_EQ(t.row, t.rows - 1);
  EXPECT_EQ(t.column, 0);
  const QImage after = WindowSurface(t.hwnd);
  EXPECT_EQ(after.copy(0, 0, w, h - ch), before.copy(0, ch, w, h - ch));
  EXPECT_EQ(InkInRows(after, (t.rows - 1) * ch, ch), 0);

  viewer.PutText("tail");
  EXPECT_EQ(t.row, t.rows - 1);
  EXPECT_EQ(t.column, 4);
  EXPECT_GT(InkInRows(WindowSurface(t.hwnd), (t.rows - 1) * ch, ch), 0);
}

// A view of 10 columns and 3 rows; what it shows is compared with the rows drawn straight onto a
// window of the same size.
TEST(TextView, LinesWrapBeforeTheLastColumnAndScrollOnTheLastRow) {
  RegisterBoth();
  CPopupWindow owner("", 0, 0, 0, 400, 300, 0, nullptr);
  int cw, ch;
  {
    CTextViewer measure(0, 0, 100, 100, 1, owner.hwnd);
    cw = measure.charWidth, ch = measure.charHeight;
  }
  ASSERT_GT(cw, 0);
  // The border takes a pixel on each side.
  CTextViewer view(0, 0, 10 * cw + 2, 3 * ch + 2, CRecgoViewer::kTextViewId, owner.hwnd);
  ASSERT_EQ(view.columns, 10);
  ASSERT_EQ(view.rows, 3);
  auto expected = [&](const std::vector<std::string>& rows) {
    CChildWindow ref("", WS_BORDER, 0, 0, 10 * cw + 2, 3 * ch + 2, 2, owner.hwnd);
    const HDC dc = GetDC(ref.hwnd);
    const RECT all{0, 0, 10 * cw, 3 * ch};
    FillRect(dc, &all, WHITE_BRUSH);
    SelectSystemFixedFont(dc);
    for (size_t r = 0; r < rows.size(); ++r) TextOutA(dc, 0, int(r) * ch, rows[r].data(), int(rows[r].size()));
    return WindowSurface(ref.hwnd);
  };
  const RECT all{0, 0, 10 * cw, 3 * ch};
  FillRect(view.hdc, &all, WHITE_BRUSH);

  view.PutText("abc");
  EXPECT_EQ(view.column, 3);
  // The caret stands inverted after the text.
  const QImage shot = WindowWidget(view.hwnd)->grab().toImage();
  EXPECT_EQ(shot.pixel(1 + 3 * cw, 1 + ch / 2), qRgb(0, 0, 0));
  view.PutText("1234567");  // 3 + 7 reaches the last column: a new line first
  EXPECT_EQ(view.row, 1);
  EXPECT_EQ(view.column, 7);
  view.PutText("\n");
  view.PutText("xy");
  EXPECT_EQ(WindowSurface(view.hwnd), expected({"abc", "1234567", "xy"}));
  // "\n" on the last row scrolls up by one line; the text goes on the last row.
  view.PutText("\n");
  view.PutText("last");
  EXPECT_EQ(view.row, 2);
  EXPECT_EQ(WindowSurface(view.hwnd), expected({"1234567", "xy", "last"}));
  // A text longer than a line is not broken: it starts a new line and what passes the edge is cut.
  view.PutText("\n");
  view.PutText("abcdefghijklmn");
  EXPECT_EQ(view.row, 2);
  EXPECT_EQ(view.column, 14);
  EXPECT_EQ(WindowSurface(view.hwnd), expected({"last", "", "abcdefghijklmn"}));
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
