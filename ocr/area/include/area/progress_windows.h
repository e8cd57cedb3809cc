// progress_windows.h - the page OCR engine's progress windows: a small window layer of its own on
// Qt Widgets, and the recognition progress window built on it (ocrwindows.dll).
//
// Index
//   Window classes        RegisterClassA, UnregisterClassA, GetClassInfoA, SetModuleInstance,
//                         ModuleInstance, RegisterChildWindowClass, RegisterPopupWindowClass
//   Window procedure      WindowProcedure (exported by the engine as WndProc), DefWindowProcA,
//                         SendMessageA
//   Windows               CreateWindowExA, DestroyWindow, IsWindow, IsWindowVisible, ShowWindow,
//                         UpdateWindow, MoveWindow, GetClientRect, GetDlgCtrlID,
//                         GetWindowLongPtrA, SetWindowLongPtrA
//   Drawing               GetDC, ReleaseDC, SelectSystemFixedFont, GetTextExtentPoint32A, TextOutA,
//                         FillRect, ScrollDC
//   Caret                 CreateCaret, DestroyCaret, SetCaretPos, ShowCaret, HideCaret
//   Window objects        CWindow, CPopupWindow, CChildWindow, CTextViewer, CRecgoViewer
//
// Notes
//  1. A window is a widget of the program's QApplication; its handle (HWND) is a number of the
//     layer, never a pointer to the widget, so a handle of a destroyed window is simply not found:
//     every call on a null or destroyed handle does nothing and answers 0 (false, null).
//  2. Windows exist only in a program with a QApplication, on its thread. Anywhere else (no
//     application, no display, another thread) CreateWindowExA answers a null handle and the
//     objects built on it stay inert.
//  3. Registering classes touches no part of Qt: the engine registers its two classes at every
//     recognition without any display.
//  4. Classes are named case-insensitively per module instance. Registering a name that exists
//     answers 0 and changes nothing; the first registration answers the class atom (non-zero).
//  5. The two classes keep a pointer-sized slot per window (index 0) for the bound object.
//  6. CreateWindowExA sends WM_NCCREATE and then WM_CREATE through the class procedure, each with
//     the CREATESTRUCTA in lParam.
//  7. WindowProcedure binds the object of the creation parameter at WM_CREATE and hands it every
//     later message; earlier messages, and windows whose creation parameter is null, get
//     DefWindowProcA.
//  8. DefWindowProcA: WM_NCCREATE answers 1; WM_CLOSE destroys the window; WM_ERASEBKGND fills the
//     client area with the class brush and answers 1; every other message answers 0.
//  9. The Qt close of a window (its title bar's close button) arrives as WM_CLOSE, a click on a
//     button as WM_COMMAND (id, BN_CLICKED) to its parent with the button's handle in lParam, a
//     repaint as WM_ERASEBKGND with a device context of the paint in wParam.
// 10. GetDC gives the window a device context of its own that lasts as long as the window: a
//     surface of the client's size, first filled with the class brush. What is drawn on it stays
//     on screen: the window shows that surface on every repaint.
// 11. A top-level window's size is the size of its client area (the frame belongs to the window
//     manager); a WS_BORDER window draws a one-pixel black border and its client area lies inside.
// 12. The caret: one per program, owned by one window, drawn inverted over that window, shown
//     when ShowCaret has been called as often as HideCaret (CreateCaret leaves it hidden once).
#pragma once

#include <cstdint>

#define OCRWIN_API __attribute__((visibility("default")))

namespace area::win {

struct WindowHandle;
struct DeviceContext;
using HWND = WindowHandle*;
using HDC = DeviceContext*;
using HINSTANCE = void*;
using UINT = unsigned;
using WPARAM = unsigned long;
using LPARAM = long;
using LRESULT = long;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT BN_CLICKED = 0;

// Window and class styles, ShowWindow commands.
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_BORDER = 0x00800000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// Stock brushes (their Windows values).
enum StockBrush : int { WHITE_BRUSH = 0, LTGRAY_BRUSH = 1 };

constexpr WPARAM MakeWParam(unsigned low, unsigned high) { return WPARAM((low & 0xFFFF) | ((high & 0xFFFF) << 16)); }

struct RECT {
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct SIZE {
  int cx = 0, cy = 0;
};

struct WNDCLASSA {
  uint32_t style = 0;
  WNDPROC proc = nullptr;
  int windowExtra = 0;  // bytes of the per-window slots (GetWindowLongPtrA)
  HINSTANCE instance = nullptr;
  void* icon = nullptr;
  bool arrowCursor = true;
  StockBrush background = WHITE_BRUSH;
  const char* className = nullptr;  // GBK
};

struct CREATESTRUCTA {
  void* createParams;
  HINSTANCE instance;
  int id;
  HWND parent;
  int height, width, y, x;
  uint32_t style;
  const char* caption;
  const char* className;
  uint32_t exStyle;
};

// --- window classes
OCRWIN_API int RegisterClassA(const WNDCLASSA& wc);
OCRWIN_API bool UnregisterClassA(const char* className, HINSTANCE instance);
OCRWIN_API bool GetClassInfoA(HINSTANCE instance, const char* className, WNDCLASSA* out);
// The instance the engine's classes and windows are made with (null after KXOCRInit70).
OCRWIN_API void SetModuleInstance(HINSTANCE instance);
OCRWIN_API HINSTANCE ModuleInstance();
// OCRChildWindow (light grey) and OCRPopupWindow (white): CS_HREDRAW | CS_VREDRAW,
// WindowProcedure, one object slot, the module instance, no icon, the arrow cursor.
OCRWIN_API int RegisterChildWindowClass();
OCRWIN_API int RegisterPopupWindowClass();

// --- window procedure
OCRWIN_API LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
OCRWIN_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
OCRWIN_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// --- windows. className "BUTTON" makes a push button; any other name a window of that class.
OCRWIN_API HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* caption, uint32_t style, int x,
                                int y, int width, int height, HWND parent, int id, HINSTANCE instance,
                                void* createParams);
OCRWIN_API bool DestroyWindow(HWND window);
OCRWIN_API bool IsWindow(HWND window);
OCRWIN_API bool IsWindowVisible(HWND window);
OCRWIN_API bool ShowWindow(HWND window, int command);
OCRWIN_API bool UpdateWindow(HWND window);
OCRWIN_API bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint);
OCRWIN_API bool GetClientRect(HWND window, RECT* rect);
OCRWIN_API int GetDlgCtrlID(HWND window);
OCRWIN_API intptr_t GetWindowLongPtrA(HWND window, int index);
OCRWIN_API intptr_t SetWindowLongPtrA(HWND window, int index, intptr_t value);

// --- drawing on a window's own device context
OCRWIN_API HDC GetDC(HWND window);
OCRWIN_API int ReleaseDC(HWND window, HDC dc);
OCRWIN_API void SelectSystemFixedFont(HDC dc);
OCRWIN_API bool GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size);
// Draws `length` GBK bytes with the top-left of the text at (x, y), on white.
OCRWIN_API bool TextOutA(HDC dc, int x, int y, const char* text, int length);
OCRWIN_API int FillRect(HDC dc, const RECT* rect, StockBrush brush);
// Moves the whole drawing by (dx, dy); what is uncovered keeps its pixels.
OCRWIN_API bool ScrollDC(HDC dc, int dx, int dy);

// --- the caret
OCRWIN_API bool CreateCaret(HWND window, int width, int height);
OCRWIN_API bool DestroyCaret();
OCRWIN_API bool SetCaretPos(int x, int y);
OCRWIN_API bool ShowCaret(HWND window);
OCRWIN_API bool HideCaret(HWND window);

// --- window objects
class OCRWIN_API CWindow {
 public:
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual ~CWindow() = default;
  HWND hwnd = nullptr;
  HWND parent = nullptr;
};

// A window of class OCRPopupWindow (WS_POPUP added); its messages go to DefWindowProcA.
class OCRWIN_API CPopupWindow : public CWindow {
 public:
  CPopupWindow(const char* caption, uint32_t style, int x, int y, int width, int height, int ignored, HWND parent);
  ~CPopupWindow() override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Show(int command) { ShowWindow(hwnd, command); }
  void Update() { UpdateWindow(hwnd); }
  void Move(int x, int y, int width, int height, bool repaint) { MoveWindow(hwnd, x, y, width, height, repaint); }
};

// A window of class OCRChildWindow (WS_CHILD added) with a control id.
class OCRWIN_API CChildWindow : public CWindow {
 public:
  CChildWindow(const char* caption, uint32_t style, int x, int y, int width, int height, int id, HWND parent);
  ~CChildWindow() override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Show(int command) { ShowWindow(hwnd, command); }
  void Update() { UpdateWindow(hwnd); }
  void Move(int x, int y, int width, int height, bool repaint) { MoveWindow(hwnd, x, y, width, height, repaint); }
};

// Lines of text in the system fixed font with a caret after the last character.
//  - PutText of a text starting with '\n' starts a new line. Any other text of n bytes first
//    starts a new line when column + n >= columns, then is drawn at the caret without being broken
//    (what passes the right edge is cut off) and moves the caret n columns on.
//  - A new line below the last row scrolls the view up by one line, clears the last row and stays
//    on it.
class OCRWIN_API CTextViewer : public CChildWindow {
 public:
  CTextViewer(int x, int y, int width, int height, int id, HWND parent);
  ~CTextViewer() override;
  void PutText(const char* text);

  int32_t column = 0;  // caret column, in characters
  int32_t row = 0;     // caret row
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t charWidth = 0;  // pixels of "A" in the font
  int32_t charHeight = 0;
  HDC hdc = nullptr;

 private:
  void NewLine();
  void PlaceCaret();
};

// The recognition progress window: caption "岚拓OCR--正在识别...", at (80, 50), 500 x 350, a text
// view (id 3081) at (8, 8) of client width - 16 by client height - 70, and a Cancel button (id
// 3082), 80 x 24, centred 48 pixels above the client's bottom. WM_CLOSE and every WM_COMMAND set
// the cancelled flag and answer 0: the window stays until its owner deletes it. The client area
// is light grey.
class OCRWIN_API CRecgoViewer : public CPopupWindow {
 public:
  static constexpr int kTextViewId = 3081;
  static constexpr int kCancelId = 3082;

  explicit CRecgoViewer(HWND parent);
  ~CRecgoViewer() override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PutText(const char* text);
  int32_t IsCancelled() const { return cancelled; }

  CTextViewer* textViewer = nullptr;
  HWND cancelButton = nullptr;
  int32_t cancelled = 0;
};

}  // namespace area::win
