// progress_windows.cpp - the engine's window layer, its two window classes, and the recognition
// progress window with its text view.
#include "area/progress_windows.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>

namespace area {

struct LayerWindow {
  std::string className;
  std::string caption;
  uint32_t style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  HWND parent = nullptr;
  int id = 0;
  void* extra = nullptr;  // the window's extra bytes (index 0): its object
  bool visible = false;
  Brush background = Brush::kNone;
};

namespace {

constexpr char kChildClass[] = "OCRChildWindow";
constexpr char kPopupClass[] = "OCRPopupWindow";
constexpr char kButtonClass[] = "BUTTON";
// "岚拓OCR--正在识别..." in GBK.
constexpr char kViewerCaption[] = "\xE1\xB0\xCD\xD8OCR--\xD5\xFD\xD4\xDA\xCA\xB6\xB1\xF0...";
constexpr int kFirstAtom = 0xC000;

struct LayerClass {
  WindowProc proc;
  Brush background;
  void* instance;
  int atom;
};

struct Layer {
  std::map<std::string, LayerClass> classes;
  std::unordered_set<HWND> live;
  std::vector<std::unique_ptr<LayerWindow>> windows;
  HWND capture = nullptr;
  void* instance = nullptr;
  int nextAtom = kFirstAtom;
};

Layer& TheLayer() {
  static Layer layer;
  return layer;
}

const LayerClass* ClassOf(HWND w) {
  if (!IsWindow(w)) return nullptr;
  auto it = TheLayer().classes.find(w->className);
  return it == TheLayer().classes.end() ? nullptr : &it->second;
}

LRESULT ButtonProc(HWND w, unsigned message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(w, message, wParam, lParam);
}

void EnsureButtonClass() {
  if (!LayerClassExists(kButtonClass)) RegisterLayerClass(kButtonClass, ButtonProc, Brush::kNone);
}

}  // namespace

// --- classes and windows ---------------------------------------------------------------------

int RegisterLayerClass(const std::string& name, WindowProc proc, Brush background) {
  Layer& layer = TheLayer();
  if (name.empty() || !proc || layer.classes.count(name)) return 0;
  const int atom = layer.nextAtom++;
  layer.classes[name] = LayerClass{proc, background, layer.instance, atom};
  return atom;
}

bool LayerClassExists(const std::string& name) { return TheLayer().classes.count(name) > 0; }

int RegisterChildWindowClass() { return RegisterLayerClass(kChildClass, WindowProcedure, Brush::kLightGrey); }
int RegisterPopupWindowClass() { return RegisterLayerClass(kPopupClass, WindowProcedure, Brush::kWhite); }

void SetWindowInstance(void* instance) { TheLayer().instance = instance; }
void* WindowInstance() { return TheLayer().instance; }

HWND CreateWindowEx(const std::string& className, const std::string& caption, uint32_t style, int x, int y,
                    int width, int height, HWND parent, int id, void* createParams) {
  Layer& layer = TheLayer();
  auto it = layer.classes.find(className);
  if (it == layer.classes.end()) return nullptr;
  auto owned = std::make_unique<LayerWindow>();
  HWND w = owned.get();
  w->className = className, w->caption = caption, w->style = style;
  w->x = x, w->y = y, w->width = std::max(0, width), w->height = std::max(0, height);
  w->parent = IsWindow(parent) ? parent : nullptr;
  w->id = id;
  w->background = it->second.background;
  layer.windows.push_back(std::move(owned));
  layer.live.insert(w);
  CREATESTRUCT create{createParams, w->parent, id, x, y, width, height, style, caption, className};
  if (SendMessage(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(w);
    return nullptr;
  }
  return w;
}

bool IsWindow(HWND w) { return w && TheLayer().live.count(w) > 0; }

void DestroyWindow(HWND w) {
  Layer& layer = TheLayer();
  if (!IsWindow(w)) return;
  // Children go first; then the window hears WM_DESTROY and is forgotten.
  std::vector<HWND> children;
  for (HWND c : layer.live)
    if (c->parent == w) children.push_back(c);
  for (HWND c : children) DestroyWindow(c);
  SendMessage(w, WM_DESTROY, 0, 0);
  if (layer.capture == w) layer.capture = nullptr;
  layer.live.erase(w);
  layer.windows.erase(std::remove_if(layer.windows.begin(), layer.windows.end(),
                                     [w](const std::unique_ptr<LayerWindow>& p) { return p.get() == w; }),
                      layer.windows.end());
}

LRESULT SendMessage(HWND w, unsigned message, WPARAM wParam, LPARAM lParam) {
  const LayerClass* c = ClassOf(w);
  return c ? c->proc(w, message, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND w, unsigned message, WPARAM, LPARAM) {
  if (message == WM_ERASEBKGND) {
    if (const LayerClass* c = ClassOf(w)) FillBackground(w, c->background);
    return 1;
  }
  return 0;
}

void ShowWindow(HWND w, bool show) {
  if (IsWindow(w)) w->visible = show;
}

bool IsWindowVisible(HWND w) { return IsWindow(w) && w->visible; }

void UpdateWindow(HWND w) {
  if (IsWindow(w) && w->visible) SendMessage(w, WM_ERASEBKGND, 0, 0);
}

void MoveWindow(HWND w, int x, int y, int width, int height, bool repaint) {
  if (!IsWindow(w)) return;
  w->x = x, w->y = y, w->width = std::max(0, width), w->height = std::max(0, height);
  if (repaint) UpdateWindow(w);
}

void* GetWindowLong(HWND w) { return IsWindow(w) ? w->extra : nullptr; }

void SetWindowLong(HWND w, void* value) {
  if (IsWindow(w)) w->extra = value;
}

LayerRect GetWindowRect(HWND w) {
  if (!IsWindow(w)) return {0, 0, 0, 0};
  return {w->x, w->y, w->x + w->width, w->y + w->height};
}

LayerRect GetClientRect(HWND w) {
  if (!IsWindow(w)) return {0, 0, 0, 0};
  return {0, 0, w->width, w->height};
}

int GetDlgCtrlID(HWND w) { return IsWindow(w) ? w->id : 0; }

const std::string& WindowCaption(HWND w) {
  static const std::string kNone;
  return IsWindow(w) ? w->caption : kNone;
}

void SetCapture(HWND w) { TheLayer().capture = IsWindow(w) ? w : nullptr; }
HWND GetCapture() { return TheLayer().capture; }
void ReleaseCapture() { TheLayer().capture = nullptr; }

Brush WindowBackground(HWND w) { return IsWindow(w) ? w->background : Brush::kNone; }

void FillBackground(HWND w, Brush brush) {
  if (IsWindow(w)) w->background = brush;
}

LRESULT WindowProcedure(HWND w, unsigned message, WPARAM wParam, LPARAM lParam) {
  if (auto* object = static_cast<CWindow*>(GetWindowLong(w))) return object->HandleMessage(message, wParam, lParam);
  if (message != WM_CREATE || !lParam) return DefWindowProc(w, message, wParam, lParam);
  auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
  auto* object = static_cast<CWindow*>(create->createParams);
  if (!object) return DefWindowProc(w, message, wParam, lParam);
  SetWindowLong(w, object);
  object->hwnd = w;
  return object->HandleMessage(message, wParam, lParam);
}

// --- window objects --------------------------------------------------------------------------

namespace {

// Unbinds the object before its window goes, so that no message reaches an object being
// destroyed.
void DestroyBound(CWindow& object) {
  if (!object.hwnd) return;
  SetWindowLong(object.hwnd, nullptr);
  DestroyWindow(object.hwnd);
  object.hwnd = nullptr;
}

}  // namespace

CPopupWindow::CPopupWindow(const std::string& caption, uint32_t style, int x, int y, int width, int height, int,
                           HWND parentWindow) {
  parent = parentWindow;
  hwnd = CreateWindowEx(kPopupClass, caption, style | WS_POPUP, x, y, width, height, parentWindow, 0, this);
}

CPopupWindow::~CPopupWindow() { DestroyBound(*this); }

LRESULT CPopupWindow::HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

CChildWindow::CChildWindow(const std::string& caption, uint32_t style, int x, int y, int width, int height, int id,
                           HWND parentWindow) {
  parent = parentWindow;
  hwnd = CreateWindowEx(kChildClass, caption, style | WS_CHILD, x, y, width, height, parentWindow, id, this);
}

CChildWindow::~CChildWindow() { DestroyBound(*this); }

LRESULT CChildWindow::HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

CTextViewer::CTextViewer(int x, int y, int width, int height, int id, HWND parentWindow)
    : CChildWindow("", WS_BORDER, x, y, width, height, id, parentWindow) {
  const LayerRect client = GetClientRect(hwnd);
  columns = client.right / charWidth;
  rows = client.bottom / charHeight;
  screen_.assign(size_t(std::max(0, rows)), std::string(size_t(std::max(0, columns)), ' '));
  caretVisible_ = hwnd != nullptr;
}

CTextViewer::~CTextViewer() { caretVisible_ = false; }

void CTextViewer::NewLine() {
  column = 0;
  ++row;
  caretVisible_ = false;
  if (row >= rows) {
    // Scroll up by one line; the uncovered last row is white.
    if (!screen_.empty()) {
      screen_.erase(screen_.begin());
      screen_.push_back(std::string(size_t(std::max(0, columns)), ' '));
    }
    --row;
  }
  caretVisible_ = hwnd != nullptr;
}

void CTextViewer::PutText(const char* text) {
  if (!text) return;
  if (text[0] == '\n') {
    NewLine();
    return;
  }
  const int n = int(std::strlen(text));
  if (column + n >= columns) NewLine();
  caretVisible_ = false;
  if (row >= 0 && row < int(screen_.size()))
    for (int i = 0; i < n && column + i < columns; ++i)
      if (column + i >= 0) screen_[size_t(row)][size_t(column + i)] = text[i];
  column += n;
  caretVisible_ = hwnd != nullptr;
}

CRecgoViewer::CRecgoViewer(HWND parentWindow)
    : CPopupWindow(kViewerCaption, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 0, 0, parentWindow) {
  cancelled = 0;
  Move(80, 50, 500, 350, false);
  const LayerRect client = GetClientRect(hwnd);
  textViewer = new CTextViewer(8, 8, client.right - 16, client.bottom - 70, kTextViewId, hwnd);
  EnsureButtonClass();
  cancelButton = hwnd ? CreateWindowEx(kButtonClass, "Cancel", WS_CHILD, (client.right - 80) / 2, client.bottom - 48,
                                       80, 24, hwnd, kCancelButtonId, nullptr)
                      : nullptr;
  Show(true);
  ShowWindow(cancelButton, true);
  UpdateWindow(cancelButton);
  textViewer->Show(true);
  textViewer->Update();
  FillBackground(textViewer->hwnd, Brush::kWhite);
  SetCapture(cancelButton);
}

CRecgoViewer::~CRecgoViewer() {
  delete textViewer;
  textViewer = nullptr;
  // The button goes with the popup.
}

LRESULT CRecgoViewer::HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
    case WM_COMMAND:
      cancelled = 1;
      return 0;
    case WM_ERASEBKGND:
      FillBackground(hwnd, Brush::kLightGrey);
      return 1;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void CRecgoViewer::PutText(const char* text) {
  if (textViewer) textViewer->PutText(text);
}

}  // namespace area
