// progress_windows.cpp - window objects of the progress windows: the popup and child windows, the
// text view and the recognition progress window.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "area/progress_windows.h"

namespace area::win {

namespace {

// Each window object owns a window handle: the constructor creates the window with the object as
// creation parameter, and the destructor destroys it. The progress window sizes itself, places a
// text view and a Cancel button by its client area, and passes text on to the view. The view draws
// straight to a device context it holds, keeps a cell position and the caret in step, and stores
// none of the text. Cancelling only sets a flag; the window stays until its object is deleted.
constexpr char kPopupClass[] = "OCRPopupWindow";
constexpr char kChildClass[] = "OCRChildWindow";
// "岚拓OCR--正在识别..." in GBK.
constexpr char kViewerCaption[] = "\xE1\xB0\xCD\xD8OCR--\xD5\xFD\xD4\xDA\xCA\xB6\xB1\xF0...";
constexpr int kViewerX = 80, kViewerY = 50, kViewerWidth = 500, kViewerHeight = 350;
// The view starts 8 pixels down and is 70 shorter than the client area, so it ends 62 above the
// bottom; the button starts 48 above it, which leaves 14 between them.
constexpr int kViewMargin = 8, kViewBottomSpace = 70;
constexpr int kButtonWidth = 80, kButtonHeight = 24, kButtonRise = 48;
constexpr int kCaretWidth = 2;

// The pixel offset of `cells` characters of `size` pixels (held within int).
int Pixels(int64_t cells, int size) { return int(std::clamp<int64_t>(cells * size, INT32_MIN, INT32_MAX)); }

}  // namespace

CPopupWindow::CPopupWindow(const char* caption, uint32_t style, int x, int y, int width, int height, int,
                           HWND owner) {
  parent = owner;
  // The object travels as an untyped pointer, so the cast settles that it is the CWindow address;
  // code reading it back must cast to the same type.
  hwnd = CreateWindowExA(0, kPopupClass, caption, style | WS_POPUP, x, y, width, height, owner, 0, ModuleInstance(),
                         static_cast<CWindow*>(this));
}

CPopupWindow::~CPopupWindow() { DestroyWindow(hwnd); }

LRESULT CPopupWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

CChildWindow::CChildWindow(const char* caption, uint32_t style, int x, int y, int width, int height, int id,
                           HWND owner) {
  parent = owner;
  hwnd = CreateWindowExA(0, kChildClass, caption, style | WS_CHILD, x, y, width, height, owner, id, ModuleInstance(),
                         static_cast<CWindow*>(this));
}

CChildWindow::~CChildWindow() { DestroyWindow(hwnd); }

LRESULT CChildWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// --- the text view

CTextViewer::CTextViewer(int x, int y, int width, int height, int id, HWND owner)
    : CChildWindow("", WS_BORDER, x, y, width, height, id, owner) {
  if (!hwnd) return;
  hdc = GetDC(hwnd);
  // The font must be selected before measuring; as it is fixed-width, the width of "A" holds for
  // each cell.
  SelectSystemFixedFont(hdc);
  SIZE extent;
  if (GetTextExtentPoint32A(hdc, "A", 1, &extent) && extent.cx > 0 && extent.cy > 0) {
    charWidth = extent.cx;
    charHeight = extent.cy;
  }
  RECT client;
  GetClientRect(hwnd, &client);
  // A part cell at the edge is dropped: 484 pixels at 8 per character give 60 columns. Without
  // metrics the counts are 0 instead of a division by zero.
  columns = charWidth > 0 ? client.right / charWidth : 0;
  rows = charHeight > 0 ? client.bottom / charHeight : 0;
  CreateCaret(hwnd, kCaretWidth, charHeight);
  PlaceCaret();
  ShowCaret(hwnd);
}

CTextViewer::~CTextViewer() {
  if (!hwnd) return;
  // The context goes back while the window still exists, since the base destructor destroys it
  // after this body.
  ReleaseDC(hwnd, hdc);
  DestroyCaret();
}

void CTextViewer::PutText(const char* text) {
  if (!text || !IsWindow(hwnd)) return;
  // A leading newline is a command of its own: the rest of such a text is not drawn.
  if (text[0] == '\n') {
    NewLine();
    return;
  }
  const int64_t n = int64_t(std::min<size_t>(std::strlen(text), INT32_MAX));
  // The last column stays free: with 60 columns and the position at 50, 9 characters fit and 10
  // start a new line.
  if (column + n >= columns) NewLine();
  // Drawing under a visible caret would leave traces of it. Hide calls add up, so each one needs
  // its matching ShowCaret.
  HideCaret(hwnd);
  SelectSystemFixedFont(hdc);
  TextOutA(hdc, Pixels(column, charWidth), Pixels(row, charHeight), text, int(n));
  column = int32_t(std::min<int64_t>(column + n, INT32_MAX));
  PlaceCaret();
  ShowCaret(hwnd);
}

void CTextViewer::NewLine() {
  column = 0;
  ++row;
  HideCaret(hwnd);
  // The row grows by one at a time, so scrolling by one row is enough: with 15 rows, row 15
  // scrolls, clears the bottom strip and becomes row 14 again.
  if (row >= rows) {
    ScrollDC(hdc, 0, -charHeight);
    RECT client;
    GetClientRect(hwnd, &client);
    const RECT strip{0, client.bottom - charHeight, client.right, client.bottom};
    FillRect(hdc, &strip, WHITE_BRUSH);
    --row;
  }
  PlaceCaret();
  ShowCaret(hwnd);
}

void CTextViewer::PlaceCaret() { SetCaretPos(Pixels(column, charWidth), Pixels(row, charHeight)); }

// --- the recognition progress window

CRecgoViewer::CRecgoViewer(HWND owner) : CPopupWindow(kViewerCaption, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 0, 0, owner) {
  // The window is created with no size, so it must be moved before its client area can place the
  // children.
  Move(kViewerX, kViewerY, kViewerWidth, kViewerHeight, false);
  RECT client;
  GetClientRect(hwnd, &client);
  textViewer = new CTextViewer(kViewMargin, kViewMargin, client.right - 2 * kViewMargin,
                               client.bottom - kViewBottomSpace, kTextViewId, hwnd);
  cancelButton = CreateWindowExA(0, "BUTTON", "Cancel", WS_CHILD, (client.right - kButtonWidth) / 2,
                                 client.bottom - kButtonRise, kButtonWidth, kButtonHeight, hwnd, kCancelId,
                                 ModuleInstance(), nullptr);
  Show(SW_SHOW);
  ShowWindow(cancelButton, SW_SHOW);
  UpdateWindow(cancelButton);
  textViewer->Show(SW_SHOW);
  textViewer->Update();
  RECT view;
  if (GetClientRect(textViewer->hwnd, &view)) FillRect(textViewer->hdc, &view, WHITE_BRUSH);
  // The Cancel button does not take the mouse: a Qt mouse grab would hold all of the program's
  // mouse input for as long as the window lives.
}

CRecgoViewer::~CRecgoViewer() {
  // The view goes first, because the base destructor destroys this window and its child windows
  // with it. The button has no object and goes that way.
  delete textViewer;
  textViewer = nullptr;
}

LRESULT CRecgoViewer::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
    case WM_COMMAND:
      // Returning 0 keeps WM_CLOSE from the default handler, which would destroy the window under
      // its object.
      cancelled = 1;
      return 0;
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, LTGRAY_BRUSH);
      return 1;
    }
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

void CRecgoViewer::PutText(const char* text) {
  if (textViewer) textViewer->PutText(text);
}

}  // namespace area::win
