// window_layer.cpp - the progress windows' window layer on Qt Widgets: classes, handles, messages,
// device contexts and the caret.
//
// Index
//   Layer              the process-wide state: classes, windows, device contexts, the caret
//   LayerWidget        the widget of a window of a registered class: Qt events become messages
//   classes            RegisterClassA .. RegisterPopupWindowClass
//   windows            CreateWindowExA .. SetWindowLongPtrA, WindowProcedure, DefWindowProcA
//   drawing            GetDC .. ScrollDC
//   caret              CreateCaret .. HideCaret
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "area/progress_windows.h"
#include "area/progress_windows_qt.h"
#include "platform/codepage.h"

namespace area::win {

// Provides windows, messages, drawing and a caret in the style of the Windows API on top of Qt
// widgets. A registered class supplies the procedure; CreateWindowExA makes the widget and its
// record, and SendMessageA calls the procedure directly, so a message is finished when the call
// returns. Handles lead to records in one shared Layer, and these lookups fail outside the GUI
// thread. Drawing goes to a window's kept surface or to the painter of a running repaint, and the
// caret is laid over the result. A handler may destroy its own window, so code that sends a
// message must look the record up again afterwards.
struct DeviceContext {
  HWND owner = nullptr;
  QImage* surface = nullptr;    // the window's own surface (GetDC), or
  QPainter* painter = nullptr;  // the painter of a repaint, at the client's origin
  bool fixedFont = false;
};

namespace {

constexpr char kButtonClass[] = "button";
// Atoms run from 0xC000 to 0xFFFF and are not reused, so a process can register 16384 classes in
// all.
constexpr int kLastAtom = 0xFFFF;

QColor BrushColour(StockBrush brush) { return brush == LTGRAY_BRUSH ? QColor(192, 192, 192) : QColor(255, 255, 255); }

// Changes ASCII letters only, whatever the locale. Class names are stored and looked up in this
// form, so "Button" and "BUTTON" are the same class.
std::string Lower(const char* name) {
  std::string s = name;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); });
  return s;
}

QString FromGbk(const char* text, size_t length) {
  return text ? QString::fromStdString(platform::GbkToUtf8Lossy(std::string_view(text, length))) : QString();
}

using ClassKey = std::pair<HINSTANCE, std::string>;

struct ClassRecord {
  WNDCLASSA wc;
  std::string name;
  int atom = 0;
};

struct WindowRecord {
  // Turns null when Qt deletes the widget, which is how a dead window is noticed.
  QPointer<QWidget> widget;
  ClassKey classKey;          // empty name for buttons
  WNDPROC proc = nullptr;     // null for buttons
  StockBrush background = WHITE_BRUSH;
  // Bytes of extra storage the class asked for; slot can be used only if they hold an intptr_t.
  int windowExtra = 0;
  intptr_t slot = 0;
  uint32_t style = 0;
  int id = 0;
  HWND parent = nullptr;
  // Made with dc by the first GetDC. The context points at this image, so neither may be replaced
  // alone.
  std::unique_ptr<QImage> surface;
  std::unique_ptr<DeviceContext> dc;
  HDC dcHandle = nullptr;
};

struct Caret {
  HWND owner = nullptr;
  // In client coordinates, as the painter has been moved to the client's origin when the caret is
  // drawn.
  QRect rect;
  // A count, not a flag: the caret shows only at 0, and each HideCaret needs its own ShowCaret.
  int hidden = 1;
};

// Handles of windows and device contexts are numbers of their own, looked up on every call.
struct Layer {
  std::map<ClassKey, ClassRecord> classes;
  int nextAtom = 0xC000;
  HINSTANCE instance = nullptr;
  std::unordered_map<HWND, WindowRecord> windows;
  std::unordered_map<HDC, DeviceContext*> dcs;
  // Shared by windows and device contexts. It is raised before use, so 0 stays free for "no
  // handle", and a number is not given out again, so an old handle does not find a newer window.
  uintptr_t lastHandle = 0;
  Caret caret;
  int dispatching = 0;  // Qt event handlers of the layer on the stack
};

Layer& L() {
  static Layer layer;
  return layer;
}

template <class T>
T* NewHandle() {
  // The pointer is only a number in disguise and must not be dereferenced.
  return reinterpret_cast<T*>(++L().lastHandle);
}

bool OnGuiThread() {
  // Without a QApplication the answer is false as well, so no window can be created before one
  // exists.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && QThread::currentThread() == app->thread();
}

// A window's record goes with its device context's number.
void EraseRecord(std::unordered_map<HWND, WindowRecord>::iterator it) {
  // The context's entry goes first, because it is a bare pointer to an object the record owns. A
  // window that had no GetDC has a null number, which matches no entry.
  L().dcs.erase(it->second.dcHandle);
  L().windows.erase(it);
}

// Forgets the windows whose widgets are gone (destroyed with a parent, or by Qt).
void DropDeadWindows() {
  auto& windows = L().windows;
  for (auto it = windows.begin(); it != windows.end();) {
    // Taken before the erase, which invalidates only the erased element's iterator.
    auto next = std::next(it);
    if (it->second.widget.isNull()) EraseRecord(it);
    it = next;
  }
}

// The pointer returned stays good while other windows are added, since an unordered_map does not
// move its elements, but it dies with the record. Do not keep it across a SendMessageA.
WindowRecord* Find(HWND window) {
  if (!window || !OnGuiThread()) return nullptr;
  auto it = L().windows.find(window);
  if (it == L().windows.end()) return nullptr;
  if (it->second.widget.isNull()) {
    EraseRecord(it);
    return nullptr;
  }
  return &it->second;
}

DeviceContext* FindDc(HDC dc) {
  if (!dc || !OnGuiThread()) return nullptr;
  auto it = L().dcs.find(dc);
  return it == L().dcs.end() ? nullptr : it->second;
}

// A WS_BORDER window draws its border itself, except a top-level window with a caption, whose
// frame the window manager draws (WS_CAPTION holds the WS_BORDER bit).
bool DrawsBorder(uint32_t style) {
  // WS_CAPTION is more than one bit, so the whole mask is compared: a popup with WS_BORDER alone
  // fails the equality and draws its own border.
  return (style & WS_BORDER) && ((style & WS_CHILD) || (style & WS_CAPTION) != WS_CAPTION);
}

// The client area in the widget's coordinates: inside the border a window draws.
QRect ClientArea(const WindowRecord& r) {
  // A bordered widget of 100 by 50 has a client area of 98 by 48 starting at (1, 1).
  const QRect all = r.widget->rect();
  return DrawsBorder(r.style) ? all.adjusted(1, 1, -1, -1) : all;
}

QPoint ClientOrigin(HWND window) {
  const WindowRecord* r = Find(window);
  return r ? ClientArea(*r).topLeft() : QPoint();
}

// Marks that a Qt handler is running. While the count is above 0, DestroyWindow puts off deleting
// widgets, so the handler's own widget still exists when the message returns. A count is needed
// because handlers can nest.
struct DispatchScope {
  DispatchScope() { ++L().dispatching; }
  ~DispatchScope() { --L().dispatching; }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
};

void Repaint(HWND window) {
  // update() only queues a paint event, so several drawing calls in a row can share one repaint.
  if (WindowRecord* r = Find(window)) r->widget->update();
}

class LayerWidget : public QWidget {
 public:
  LayerWidget(HWND handle, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), handle_(handle) {}

 protected:
  // The window decides: WM_CLOSE's default handling destroys it, a handler of its own may keep it.
  void closeEvent(QCloseEvent* event) override {
    {
      // Without this scope the default handling of WM_CLOSE would delete this widget while its
      // closeEvent is still running.
      DispatchScope scope;
      SendMessageA(handle_, WM_CLOSE, 0, 0);
    }
    event->setAccepted(!IsWindow(handle_));
  }

  void paintEvent(QPaintEvent*) override {
    WindowRecord* r = Find(handle_);
    // A destroyed window's widget may still wait for its delayed deletion, with its record already
    // gone.
    if (!r) return;
    QPainter p(this);
    if (DrawsBorder(r->style)) {
      p.setPen(Qt::black);
      // A one-pixel outline reaches one pixel beyond the rectangle's width and height, hence the
      // -1.
      p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QRect client = ClientArea(*r);
    // The clip is set in widget coordinates, so it must come before the translation. It keeps
    // client drawing off the border.
    p.setClipRect(client);
    p.translate(client.topLeft());
    if (r->surface) {
      // The surface keeps the size it had at the first GetDC, so a window that has grown since
      // shows background beyond it.
      p.fillRect(QRect(QPoint(), client.size()), BrushColour(r->background));
      p.drawImage(0, 0, *r->surface);
    } else {
      // This context lives only for the WM_ERASEBKGND message. Its number is removed below, before
      // the object and the painter go out of scope, so a handler that keeps the number finds
      // nothing later. The record must not be used after the message, as the handler may have
      // destroyed the window.
      DeviceContext dc{handle_, nullptr, &p, false};
      const HDC number = NewHandle<DeviceContext>();
      L().dcs[number] = &dc;
      {
        DispatchScope scope;
        SendMessageA(handle_, WM_ERASEBKGND, reinterpret_cast<WPARAM>(number), 0);
      }
      L().dcs.erase(number);
    }
    const Caret& caret = L().caret;
    if (caret.owner == handle_ && caret.hidden == 0) {
      // XOR with white inverts what lies beneath: white turns black, and the light grey 192 turns
      // to 63, so the caret shows on either background. Nothing is drawn into the surface, so
      // moving the caret needs only a repaint.
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.fillRect(caret.rect, Qt::white);
    }
  }

 private:
  HWND handle_;
};

Qt::WindowFlags TopLevelFlags(uint32_t style) {
  // CustomizeWindowHint turns off Qt's default decorations, leaving just those the style asks for.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
  flags |= (style & WS_CAPTION) == WS_CAPTION ? Qt::WindowTitleHint : Qt::FramelessWindowHint;
  if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  return flags;
}

void Place(WindowRecord& r, int x, int y, int width, int height) {
  // Negative sizes become 0.
  const QSize size(std::max(width, 0), std::max(height, 0));
  if (r.style & WS_CHILD) {
    // A child's position counts from its parent's client area: (0, 0) inside a bordered parent is
    // (1, 1) in the parent widget.
    r.widget->setGeometry(QRect(ClientOrigin(r.parent) + QPoint(x, y), size));
  } else {
    r.widget->move(x, y);  // the frame's corner
    // resize() leaves out the window manager's frame, while move() above places the frame itself.
    r.widget->resize(size);
  }
}

int RegisterEngineClass(const char* name, StockBrush background) {
  WNDCLASSA wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.proc = WindowProcedure;
  // Room for one pointer, where WindowProcedure keeps the window's object.
  wc.windowExtra = sizeof(intptr_t);
  // The instance is part of the class key, so SetModuleInstance has to come before registration,
  // and windows must be created with the same instance.
  wc.instance = L().instance;
  wc.icon = nullptr;  // the library carries no icon
  wc.arrowCursor = true;
  wc.background = background;
  wc.className = name;
  return RegisterClassA(wc);
}

}  // namespace

// --- classes

int RegisterClassA(const WNDCLASSA& wc) {
  if (!wc.className || !*wc.className || !wc.proc) return 0;
  Layer& l = L();
  ClassKey key{wc.instance, Lower(wc.className)};
  // A second registration under the same key fails, even with equal contents.
  if (l.classes.count(key) || l.nextAtom > kLastAtom) return 0;
  ClassRecord& c = l.classes[key];
  c.wc = wc;
  c.name = wc.className;
  // The caller's string may not outlive this call, so the stored class points at its own copy of
  // the name. The map does not move its elements, which keeps the pointer good until the class is
  // unregistered.
  c.wc.className = c.name.c_str();
  c.atom = l.nextAtom++;
  return c.atom;
}

bool UnregisterClassA(const char* className, HINSTANCE instance) {
  if (!className) return false;
  const ClassKey key{instance, Lower(className)};
  Layer& l = L();
  if (!l.classes.count(key)) return false;
  // Records of widgets that Qt has already deleted would otherwise keep the class in use.
  DropDeadWindows();
  for (const auto& [handle, r] : l.windows) {
    if (r.classKey == key) return false;  // a window of the class exists
  }
  l.classes.erase(key);
  return true;
}

bool GetClassInfoA(HINSTANCE instance, const char* className, WNDCLASSA* out) {
  if (!className) return false;
  auto it = L().classes.find({instance, Lower(className)});
  if (it == L().classes.end()) return false;
  // The copied className points into the class record and is valid only until the class is
  // unregistered.
  if (out) *out = it->second.wc;
  return true;
}

void SetModuleInstance(HINSTANCE instance) { L().instance = instance; }
HINSTANCE ModuleInstance() { return L().instance; }

int RegisterChildWindowClass() { return RegisterEngineClass("OCRChildWindow", LTGRAY_BRUSH); }
int RegisterPopupWindowClass() { return RegisterEngineClass("OCRPopupWindow", WHITE_BRUSH); }

// --- windows

HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* caption, uint32_t style, int x, int y,
                     int width, int height, HWND parent, int id, HINSTANCE instance, void* createParams) {
  if (!className || !OnGuiThread()) return nullptr;
  Layer& l = L();
  DropDeadWindows();
  const bool child = style & WS_CHILD;
  WindowRecord* parentRecord = Find(parent);
  // A child needs a living parent. A top-level window with an unknown parent is still created,
  // without a parent widget.
  if (child && !parentRecord) return nullptr;
  QWidget* parentWidget = parentRecord ? parentRecord->widget.data() : nullptr;
  const std::string name = Lower(className);
  const bool button = name == kButtonClass;
  const ClassRecord* cls = nullptr;
  // Buttons are built in and bypass the class table, so a class registered under that name is not
  // consulted.
  if (!button) {
    auto it = l.classes.find({instance, name});
    if (it == l.classes.end()) return nullptr;
    cls = &it->second;
  }

  const HWND handle = NewHandle<WindowHandle>();
  const QString title = caption ? FromGbk(caption, std::strlen(caption)) : QString();
  QWidget* widget;
  if (button) {
    auto* b = new QPushButton(title, parentWidget);
    if (!child) b->setWindowFlags(TopLevelFlags(style));
    // The lambda holds the handle instead of the record, which may be gone by the time of a click.
    // With the button as context, the connection ends when the button does.
    QObject::connect(b, &QPushButton::clicked, b, [handle] {
      const WindowRecord* r = Find(handle);
      if (!r) return;
      const HWND owner = r->parent;
      const int control = r->id;
      // The owner may destroy itself, and this button with it, in answer to the click; the scope
      // delays the deletion until the signal has returned.
      DispatchScope scope;
      SendMessageA(owner, WM_COMMAND, MakeWParam(unsigned(control), BN_CLICKED), reinterpret_cast<LPARAM>(handle));
    });
    widget = b;
  } else {
    widget = new LayerWidget(handle, parentWidget, child ? Qt::Widget : TopLevelFlags(style));
  }
  if (!child) widget->setWindowTitle(title);

  // The record has to be in the table before the first message, because SendMessageA finds the
  // procedure through the handle.
  WindowRecord& r = l.windows[handle];
  r.widget = widget;
  r.style = style;
  r.id = id;
  r.parent = parent;
  if (cls) {
    r.classKey = {instance, name};
    r.proc = cls->wc.proc;
    r.background = cls->wc.background;
    r.windowExtra = cls->wc.windowExtra;
    if (cls->wc.arrowCursor) widget->setCursor(Qt::ArrowCursor);
  }
  Place(r, x, y, width, height);
  // Buttons have no window procedure, so no creation messages are sent for them.
  if (button) return handle;

  // Lives on the stack and borrows the caller's strings; a handler must copy what it wants to
  // keep.
  CREATESTRUCTA cs{createParams, instance, id, parent, height, width, y, x, style, caption, className, exStyle};
  // A result of 0 from WM_NCCREATE or -1 from WM_CREATE cancels the creation. After a refused
  // WM_NCCREATE, WM_CREATE is not sent at all.
  if (SendMessageA(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0 ||
      SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // The handler of WM_CREATE may have destroyed the window and still returned success.
  return IsWindow(handle) ? handle : nullptr;
}

bool DestroyWindow(HWND window) {
  if (!Find(window)) return false;
  // Sent while the record still exists, so the procedure can go on using the handle, for example
  // to read its object.
  SendMessageA(window, WM_DESTROY, 0, 0);
  WindowRecord* r = Find(window);
  if (!r) return true;  // destroyed while handling WM_DESTROY
  QWidget* widget = r->widget.data();
  Layer& l = L();
  // The record goes before the widget is hidden or deleted, so events raised by that find no
  // window and send no messages.
  EraseRecord(l.windows.find(window));
  if (l.caret.owner == window) l.caret = Caret{};
  widget->hide();
  // A widget whose event is being handled goes when the handler has returned.
  if (l.dispatching > 0) {
    widget->deleteLater();
  } else {
    delete widget;
  }
  // Deleting a widget deletes its child widgets too; their records are dropped here, or by a later
  // pass if the deletion was delayed.
  DropDeadWindows();
  return true;
}

bool IsWindow(HWND window) { return Find(window) != nullptr; }

bool IsWindowVisible(HWND window) {
  const WindowRecord* r = Find(window);
  return r && r->widget->isVisible();
}

bool ShowWindow(HWND window, int command) {
  WindowRecord* r = Find(window);
  if (!r) return false;
  const bool was = r->widget->isVisible();
  // Any command other than SW_HIDE simply shows the window. The result is the earlier visibility,
  // not success.
  r->widget->setVisible(command != SW_HIDE);
  return was;
}

bool UpdateWindow(HWND window) {
  WindowRecord* r = Find(window);
  if (!r) return false;
  // repaint() paints before it returns, unlike the queued update() used after drawing.
  if (r->widget->isVisible()) r->widget->repaint();
  return true;
}

bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint) {
  WindowRecord* r = Find(window);
  if (!r) return false;
  Place(*r, x, y, width, height);
  if (repaint) r->widget->update();
  return true;
}

bool GetClientRect(HWND window, RECT* rect) {
  const WindowRecord* r = Find(window);
  if (!r || !rect) return false;
  // The border is left out and right and bottom are exclusive: a bordered 100 by 50 window gives
  // {0, 0, 98, 48}.
  const QRect client = ClientArea(*r);
  *rect = RECT{0, 0, std::max(client.width(), 0), std::max(client.height(), 0)};
  return true;
}

int GetDlgCtrlID(HWND window) {
  const WindowRecord* r = Find(window);
  return r ? r->id : 0;
}

intptr_t GetWindowLongPtrA(HWND window, int index) {
  const WindowRecord* r = Find(window);
  // Only index 0 exists, and only for classes with enough extra bytes, so buttons give 0.
  if (!r || index != 0 || r->windowExtra < int(sizeof(intptr_t))) return 0;
  return r->slot;
}

intptr_t SetWindowLongPtrA(HWND window, int index, intptr_t value) {
  WindowRecord* r = Find(window);
  if (!r || index != 0 || r->windowExtra < int(sizeof(intptr_t))) return 0;
  // Gives back the previous value, so 0 may mean either an empty slot or a failure.
  return std::exchange(r->slot, value);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const WindowRecord* r = Find(window);
  if (!r || !r->proc) return 0;
  // Copied out first, as the procedure may destroy the window and its record while it runs.
  const WNDPROC proc = r->proc;
  return proc(window, message, wParam, lParam);
}

LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Once the slot is filled, every message goes to the object. Until then only WM_CREATE can fill
  // it, and WM_NCCREATE, sent earlier, gets the default handling. The slot does not own the
  // object, and nothing in the layer empties it.
  if (auto* object = reinterpret_cast<CWindow*>(GetWindowLongPtrA(window, 0))) {
    return object->HandleMessage(message, wParam, lParam);
  }
  const auto* cs = message == WM_CREATE ? reinterpret_cast<const CREATESTRUCTA*>(lParam) : nullptr;
  // The parameter arrives as void*, so the creator must pass a CWindow pointer and not one to
  // another base or a derived type at a different address.
  auto* object = cs ? static_cast<CWindow*>(cs->createParams) : nullptr;
  if (!object) return DefWindowProcA(window, message, wParam, lParam);
  SetWindowLongPtrA(window, 0, reinterpret_cast<intptr_t>(object));
  return object->HandleMessage(message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_NCCREATE:
      // A zero here would make CreateWindowExA give up.
      return 1;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    // wParam carries the number of the context to fill, which paintEvent provides for windows
    // without a surface.
    case WM_ERASEBKGND: {
      const WindowRecord* r = Find(window);
      RECT client;
      if (!r || !GetClientRect(window, &client)) return 0;
      return FillRect(reinterpret_cast<HDC>(wParam), &client, r->background) ? 1 : 0;
    }
    default:
      return 0;
  }
}

QWidget* WindowWidget(HWND window) {
  const WindowRecord* r = Find(window);
  return r ? r->widget.data() : nullptr;
}

QImage WindowSurface(HWND window) {
  const WindowRecord* r = Find(window);
  // A deep copy, unaffected by later drawing; the image is null until GetDC has been called.
  return r && r->surface ? r->surface->copy() : QImage();
}

// --- drawing

HDC GetDC(HWND window) {
  WindowRecord* r = Find(window);
  if (!r || !r->proc) return nullptr;
  // Created once and then handed out again, so the surface, its contents and the selected font
  // persist between calls. From now on paintEvent shows the surface and no longer sends
  // WM_ERASEBKGND.
  if (!r->dc) {
    const QRect client = ClientArea(*r);
    // An empty client area gives a null image, on which DeviceOf refuses all drawing.
    r->surface = std::make_unique<QImage>(client.size().expandedTo(QSize(0, 0)), QImage::Format_RGB32);
    if (!r->surface->isNull()) r->surface->fill(BrushColour(r->background));
    r->dc = std::make_unique<DeviceContext>(DeviceContext{window, r->surface.get(), nullptr, false});
    r->dcHandle = NewHandle<DeviceContext>();
    L().dcs[r->dcHandle] = r->dc.get();
  }
  return r->dcHandle;
}

// The context is the window's own: it lasts as long as the window.
int ReleaseDC(HWND window, HDC dc) {
  const WindowRecord* r = Find(window);
  return r && r->dcHandle == dc ? 1 : 0;
}

void SelectSystemFixedFont(HDC dc) {
  // Stays selected for the life of the context, which for a window's own context is the life of
  // the window.
  if (DeviceContext* d = FindDc(dc)) d->fixedFont = true;
}

namespace {

QFont FontOf(const DeviceContext& d) {
  return d.fixedFont ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QGuiApplication::font();
}

QPaintDevice* DeviceOf(const DeviceContext& d) {
  if (d.surface) return d.surface->isNull() ? nullptr : d.surface;
  return d.painter ? d.painter->device() : nullptr;
}

// Runs `draw` with a painter on the context's target, then has the owner shown again.
template <class F>
bool Draw(HDC dc, F draw) {
  DeviceContext* d = FindDc(dc);
  if (!d || !DeviceOf(*d)) return false;
  if (d->painter) {
    // The painter belongs to the running repaint, so fonts, pens and composition modes set by one
    // call must not reach the next.
    d->painter->save();
    draw(*d->painter, *d);
    d->painter->restore();
  } else {
    QPainter p(d->surface);
    draw(p, *d);
    // Painting has to be finished before the surface is read for display. The repaint is queued;
    // UpdateWindow shows the result at once.
    p.end();
    Repaint(d->owner);
  }
  return true;
}

}  // namespace

namespace {

// The system fixed font is laid out on a grid: every byte of GBK text takes one cell as wide as
// "A", so a two-byte character takes two cells and columns line up whatever the glyphs' widths.
int FixedPitch(const QFontMetrics& fm) { return std::max(fm.horizontalAdvance(QLatin1Char('A')), 1); }

int64_t TextWidth(const QFontMetrics& fm, bool fixed, const char* text, int length) {
  // Computed in 64 bits because length times pitch can exceed an int. With a pitch of 8, four
  // bytes measure 32 whether they form four characters or two.
  return fixed ? int64_t(length) * FixedPitch(fm) : fm.horizontalAdvance(FromGbk(text, size_t(length)));
}

int ClampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

bool GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size) {
  DeviceContext* d = FindDc(dc);
  QPaintDevice* device = d ? DeviceOf(*d) : nullptr;
  if (!device || !text || length < 0 || !size) return false;
  // Metrics are taken for the target device, so that measured and drawn widths use the same
  // resolution.
  const QFontMetrics fm(FontOf(*d), device);
  *size = SIZE{ClampToInt(TextWidth(fm, d->fixedFont, text, length)), fm.height()};
  return true;
}

bool TextOutA(HDC dc, int x, int y, const char* text, int length) {
  if (!text || length < 0) return false;
  return Draw(dc, [&](QPainter& p, const DeviceContext& d) {
    p.setFont(FontOf(d));
    const QFontMetrics fm(p.font(), p.device());
    // The text's cells on white, up to the right edge of the surface.
    const int64_t right = p.device()->width();
    // At x = 150 on a surface 200 wide, text of width 80 is cut to 50; a start beyond the edge
    // gives 0.
    const int64_t width = std::min(TextWidth(fm, d.fixedFont, text, length), std::max<int64_t>(right - x, 0));
    p.fillRect(QRect(x, y, int(width), fm.height()), Qt::white);
    p.setPen(Qt::black);
    // y is the top of the text, while drawText expects the baseline: y = 10 with an ascent of 12
    // gives 22.
    const int baseline = y + fm.ascent();
    if (!d.fixedFont) {
      p.drawText(x, baseline, FromGbk(text, size_t(length)));
      return;
    }
    const int pitch = FixedPitch(fm);
    // Stopping at the right edge also keeps the int product in the drawText call below within
    // range.
    for (int i = 0; i < length && x + int64_t(i) * pitch < right;) {
      const auto lead = static_cast<unsigned char>(text[i]);
      // A lead byte at the very end has no partner and takes one cell. With a pitch of 8, "A", a
      // two-byte character and "B" are drawn at offsets 0, 8 and 24.
      const int bytes = (lead >= 0x81 && lead <= 0xFE && i + 1 < length) ? 2 : 1;
      p.drawText(x + i * pitch, baseline, FromGbk(text + i, size_t(bytes)));
      i += bytes;
    }
  });
}

int FillRect(HDC dc, const RECT* rect, StockBrush brush) {
  if (!rect) return 0;
  // Right and bottom are exclusive: {0, 0, 10, 5} fills 10 by 5 pixels.
  const QRect area(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  return Draw(dc, [&](QPainter& p, const DeviceContext&) { p.fillRect(area, BrushColour(brush)); }) ? 1 : 0;
}

bool ScrollDC(HDC dc, int dx, int dy) {
  DeviceContext* d = FindDc(dc);
  // Needs a kept surface, so the temporary context of a repaint cannot be scrolled.
  if (!d || !d->surface) return false;
  // The source is a copy because it overlaps the target. With dy = -16 the picture moves up and
  // the lowest 16 rows keep their old pixels, which the caller has to clear.
  const QImage before = d->surface->copy();
  return Draw(dc, [&](QPainter& p, const DeviceContext&) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(dx, dy, before);
  });
}

// --- caret

bool CreateCaret(HWND window, int width, int height) {
  if (!Find(window)) return false;
  // The process has one caret, so a new one takes it away from its previous owner, which is
  // repainted without it.
  DestroyCaret();
  // Starts hidden with a count of 1: one ShowCaret makes it visible.
  L().caret = Caret{window, QRect(0, 0, std::max(width, 1), std::max(height, 1)), 1};
  return true;
}

bool DestroyCaret() {
  Caret& caret = L().caret;
  if (!caret.owner) return false;
  // Saved before the reset clears it, since the old owner still has to be repainted.
  const HWND owner = caret.owner;
  caret = Caret{};
  Repaint(owner);
  return true;
}

bool SetCaretPos(int x, int y) {
  Caret& caret = L().caret;
  if (!caret.owner || !OnGuiThread()) return false;
  caret.rect.moveTo(x, y);
  // The whole widget is repainted, which removes the caret from its old place and draws it at the
  // new one.
  Repaint(caret.owner);
  return true;
}

bool ShowCaret(HWND window) {
  Caret& caret = L().caret;
  // A null window stands for whichever window owns the caret; any other window is refused.
  if (!caret.owner || (window && window != caret.owner) || !OnGuiThread()) return false;
  // Stops at 0, so extra calls are not saved up: after two calls to HideCaret, two to ShowCaret
  // are needed.
  if (caret.hidden > 0) --caret.hidden;
  Repaint(caret.owner);
  return true;
}

bool HideCaret(HWND window) {
  Caret& caret = L().caret;
  if (!caret.owner || (window && window != caret.owner) || !OnGuiThread()) return false;
  ++caret.hidden;
  Repaint(caret.owner);
  return true;
}

}  // namespace area::win
