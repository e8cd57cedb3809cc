// progress_windows.h - the engine's own small window layer and its recognition progress window.
//
// Index
//   Window layer          HWND, CREATESTRUCT, the messages used, window classes, CreateWindowEx,
//                         DestroyWindow, SendMessage, DefWindowProc, Show/Update/MoveWindow,
//                         GetWindowLong/SetWindowLong (index 0), GetClientRect, SetCapture
//   RegisterChildWindowClass, RegisterPopupWindowClass   the classes OCRChildWindow, OCRPopupWindow
//   SetWindowInstance     the instance handle the classes and windows are made with
//   WindowProcedure       the window procedure of both classes (exported as WndProc)
//   CWindow, CPopupWindow, CChildWindow    objects bound to windows
//   CRecgoViewer          a captioned popup with a text view and a Cancel button
//   CTextViewer           a fixed-font text view with a caret that scrolls by lines
//
// Notes
//  1. Windows live in the engine's process and draw into surfaces of their own: no display is
//     needed or used, so a progress window never waits on one. The recognition step registers
//     the two classes and creates no window; the recognisers get a line sink that drops the
//     lines and a cancel poll that never cancels.
//  2. Registering a class that exists answers 0 and changes nothing; creating a window of a
//     class that does not exist answers a null handle, and every call on a null or destroyed
//     handle does nothing (answers 0).
//  3. A window is bound to its object at WM_CREATE (the object comes in the CREATESTRUCT's
//     creation parameter and is kept in the window's extra bytes, index 0); from then on every
//     message goes to the object's HandleMessage. Messages before WM_CREATE, and messages to a
//     window without an object, get DefWindowProc (0).
//  4. CRecgoViewer: popup "岚拓OCR--正在识别..." (GBK) moved to (80, 50), 500 x 350; its client
//     rectangle is the window's size. The text view sits at (8, 8), client width - 16 by client
//     height - 70 (id 3081); the Cancel button at ((client right - 80) / 2, client bottom - 48),
//     80 x 24 (id 3082); the mouse is captured to the button. WM_CLOSE and every WM_COMMAND set
//     the cancelled flag and answer 0 (the window stays); WM_ERASEBKGND fills the client light
//     grey and answers 1.
//  5. CTextViewer: the system fixed font is 8 x 16 pixels; columns = client width / 8, rows =
//     client height / 16. PutText of a text starting with '\n' starts a new line; other text
//     starts a new line first when column + length >= columns, is drawn at the caret without
//     being broken (what passes the right edge is cut) and moves the caret by its length. A new
//     line on the last row scrolls the view up by one line and clears the last row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace area {

// --- window layer
struct LayerWindow;
using HWND = LayerWindow*;
using WPARAM = unsigned long;
using LPARAM = long;
using LRESULT = long;

constexpr unsigned WM_CREATE = 0x0001;
constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_ERASEBKGND = 0x0014;
constexpr unsigned WM_COMMAND = 0x0111;

constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_BORDER = 0x00800000u;

constexpr int kTextViewId = 3081;
constexpr int kCancelButtonId = 3082;
constexpr int kFixedFontWidth = 8;
constexpr int kFixedFontHeight = 16;

// Background brushes of the classes.
enum class Brush { kNone, kWhite, kLightGrey };

struct CREATESTRUCT {
  void* createParams;
  HWND parent;
  int id;
  int x, y, width, height;
  uint32_t style;
  std::string caption;
  std::string className;
};

using WindowProc = LRESULT (*)(HWND, unsigned, WPARAM, LPARAM);

int RegisterChildWindowClass();
int RegisterPopupWindowClass();
void SetWindowInstance(void* instance);
void* WindowInstance();
LRESULT WindowProcedure(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);

// A class of the layer: its procedure and background; 0 when the name is taken.
int RegisterLayerClass(const std::string& name, WindowProc proc, Brush background);
bool LayerClassExists(const std::string& name);
HWND CreateWindowEx(const std::string& className, const std::string& caption, uint32_t style, int x, int y,
                    int width, int height, HWND parent, int id, void* createParams);
void DestroyWindow(HWND window);
bool IsWindow(HWND window);
LRESULT SendMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
void ShowWindow(HWND window, bool show);
bool IsWindowVisible(HWND window);
void UpdateWindow(HWND window);
void MoveWindow(HWND window, int x, int y, int width, int height, bool repaint);
void* GetWindowLong(HWND window);
void SetWindowLong(HWND window, void* value);
struct LayerRect {
  int left, top, right, bottom;
};
LayerRect GetWindowRect(HWND window);
LayerRect GetClientRect(HWND window);
int GetDlgCtrlID(HWND window);
const std::string& WindowCaption(HWND window);
void SetCapture(HWND window);
HWND GetCapture();
void ReleaseCapture();
// The window's background after its last erase: the class brush, or what the handler painted.
Brush WindowBackground(HWND window);
void FillBackground(HWND window, Brush brush);

// --- window objects
class CWindow {
 public:
  virtual ~CWindow() = default;
  virtual LRESULT HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam) = 0;
  HWND hwnd = nullptr;
  HWND parent = nullptr;
};

class CPopupWindow : public CWindow {
 public:
  CPopupWindow(const std::string& caption, uint32_t style, int x, int y, int width, int height, int ignored,
               HWND parent);
  ~CPopupWindow() override;
  LRESULT HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
  void Show(bool show) { ShowWindow(hwnd, show); }
  void Update() { UpdateWindow(hwnd); }
  void Move(int x, int y, int width, int height, bool repaint) { MoveWindow(hwnd, x, y, width, height, repaint); }
};

class CChildWindow : public CWindow {
 public:
  CChildWindow(const std::string& caption, uint32_t style, int x, int y, int width, int height, int id,
               HWND parent);
  ~CChildWindow() override;
  LRESULT HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
  void Show(bool show) { ShowWindow(hwnd, show); }
  void Update() { UpdateWindow(hwnd); }
};

class CTextViewer : public CChildWindow {
 public:
  CTextViewer(int x, int y, int width, int height, int id, HWND parent);
  ~CTextViewer() override;
  void PutText(const char* text);

  // What the view shows: rows of columns characters (spaces where nothing was drawn).
  const std::vector<std::string>& Screen() const { return screen_; }
  bool CaretVisible() const { return caretVisible_; }

  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
  int charWidth = kFixedFontWidth;
  int charHeight = kFixedFontHeight;

 private:
  void NewLine();
  std::vector<std::string> screen_;
  bool caretVisible_ = false;
};

class CRecgoViewer : public CPopupWindow {
 public:
  explicit CRecgoViewer(HWND parent);
  ~CRecgoViewer() override;
  LRESULT HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
  void PutText(const char* text);
  int IsCancelled() const { return cancelled; }

  CTextViewer* textViewer = nullptr;
  HWND cancelButton = nullptr;
  int32_t cancelled = 0;
};

}  // namespace area
