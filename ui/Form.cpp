/*
 * Implements Form, a top-level window whose messages StaticWindowProc routes to the Form stored in
 * the window's user data. It also holds the free helpers Form uses: DPI lookup, shift state and
 * the help hook. Owned components see each message, the background paint and the overlay paint
 * first, in adoption order. Controls are also kept in a separate list, used to paint windowless
 * controls, route button commands and owner-draw requests, and handle the keyboard. ShowModal runs
 * its own message loop until something sets a non-zero modal result.
 */
#include "ui/Form.h"

#include <algorithm>

#include "common/Application.h"
#include "ui/DialogLayout.h"

namespace nmb {
namespace ui {

namespace {

const wchar_t FormClassName[] = L"NMBUnicodeForm";

// The class is registered once per process by the static initializer, so later calls ignore proc
// and a failed registration is never retried. There is no class background brush; the form paints
// everything itself.
void RegisterFormClass(WNDPROC proc) {
  static const bool registered = [proc] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = FormClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

// Every style includes WS_CLIPCHILDREN, so the form's own painting leaves its child windows alone.
// Unknown values get the Sizeable style.
DWORD StyleFor(BorderStyle border) {
  switch (border) {
    case BorderStyle::None:
      return WS_POPUP | WS_CLIPCHILDREN;
    case BorderStyle::Dialog:
      return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    case BorderStyle::Sizeable:
    default:
      return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  }
}

DWORD ExStyleFor(BorderStyle border) {
  DWORD ex = WS_EX_CONTROLPARENT;
  if (border == BorderStyle::Dialog) ex |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  return ex;
}

// A function-local static, so the handler exists on first use regardless of initialization order.
HelpHandler& CurrentHelpHandler() {
  static HelpHandler handler;
  return handler;
}

// Both calls are looked up at run time: older systems lack them.
template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  // Returns null when the module is null or does not export the name. The cast goes through void*
  // to turn the generic proc address into the function type.
  return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int EffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

}  // namespace

// Tries four sources in order: the window's own DPI, the effective DPI of the nearest monitor (its
// vertical value), the screen's LOGPIXELSY, and finally DesignDpi. Each optional function is
// looked up only once. A zero answer from any source falls through to the next.
int WindowDpi(HWND window) {
  static const GetDpiForWindowFunction getDpiForWindow =
      Lookup<GetDpiForWindowFunction>(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
  if (getDpiForWindow && window) {
    if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
  }
  static const GetDpiForMonitorFunction getDpiForMonitor = Lookup<GetDpiForMonitorFunction>(
      LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), "GetDpiForMonitor");
  if (getDpiForMonitor) {
    UINT x = 0, y = 0;
    if (SUCCEEDED(getDpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), EffectiveDpi, &x, &y)) && y)
      return static_cast<int>(y);
  }
  int dpi = 0;
  if (HDC screen = GetDC(nullptr)) {
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  return dpi > 0 ? dpi : DesignDpi;
}

// A negative GetKeyState means the key was down when the current message was posted, not
// necessarily at this instant.
ShiftState CurrentShiftState() {
  ShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_LBUTTON) < 0) s |= ssLeft;
  if (GetKeyState(VK_RBUTTON) < 0) s |= ssRight;
  if (GetKeyState(VK_MBUTTON) < 0) s |= ssMiddle;
  return s;
}

void SetHelpHandler(HelpHandler handler) { CurrentHelpHandler() = std::move(handler); }

// Does nothing until SetHelpHandler has installed a handler.
void ShowHelpContext(const std::string& helpFile, int context) {
  if (CurrentHelpHandler()) CurrentHelpHandler()(helpFile, context);
}

// The window is created at once with the initial border style at 320x240. Passing this as the
// create parameter lets StaticWindowProc bind messages to this form during creation. A form with
// no owner is owned by the application window.
Form::Form(HWND owner) {
  RegisterFormClass(&Form::StaticWindowProc);
  if (!owner) owner = ApplicationWindow();
  window_ = CreateWindowExW(ExStyleFor(borderStyle_), FormClassName, L"", StyleFor(borderStyle_), 0, 0, 320, 240,
                            owner, nullptr, GetModuleHandleW(nullptr), this);
  if (window_) dpi_ = WindowDpi(window_);
  font_.SetOnChange([this] { FormFontChanged(); });
}

// User data is cleared first, so messages sent while children and the window are destroyed reach
// DefWindowProc instead of this half-destroyed form. The raw pointer lists are emptied before the
// owned components are freed, back to front, which is the reverse of adoption order. The brush
// goes only after the window is gone.
Form::~Form() {
  if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  focused_ = nullptr;
  controls_.clear();
  componentOrder_.clear();
  while (!components_.empty()) components_.pop_back();
  if (window_) DestroyWindow(window_);
  if (brush_) DeleteObject(brush_);
}

// components_ owns each component. componentOrder_ keeps raw pointers in adoption order for the
// hooks, and controls also join controls_, with their area invalidated so they appear.
void Form::Adopt(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  components_.push_back(std::move(component));
  componentOrder_.push_back(raw);
  if (Control* control = dynamic_cast<Control*>(raw)) {
    controls_.push_back(control);
    InvalidateArea(control->BoundsRect());
  }
}

// Returns the first match in adoption order, so a later component with the same name is never
// found.
Component* Form::FindComponent(const std::string& name) const {
  for (Component* c : componentOrder_)
    if (c->Name() == name) return c;
  return nullptr;
}

void Form::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (window_) SetWindowTextW(window_, caption_.c_str());
}

static RECT WindowRectOf(HWND window) {
  RECT r = {0, 0, 0, 0};
  if (window) GetWindowRect(window, &r);
  return r;
}

// The outer window rectangle in screen coordinates, or all zeros without a window.
int Form::Left() const { return WindowRectOf(window_).left; }
int Form::Top() const { return WindowRectOf(window_).top; }
int Form::Width() const {
  const RECT r = WindowRectOf(window_);
  return r.right - r.left;
}
int Form::Height() const {
  const RECT r = WindowRectOf(window_);
  return r.bottom - r.top;
}

// Each single-edge setter reads the other three values back from the window before moving it.
void Form::SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
void Form::SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }

void Form::SetBounds(int left, int top, int width, int height) {
  if (window_) SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A client rectangle always starts at 0,0, so right and bottom are its size.
int Form::ClientWidth() const {
  RECT r = {0, 0, 0, 0};
  if (window_) GetClientRect(window_, &r);
  return r.right;
}
int Form::ClientHeight() const {
  RECT r = {0, 0, 0, 0};
  if (window_) GetClientRect(window_, &r);
  return r.bottom;
}

// If the window is 336x279 with a 320x240 client area, the frame is 16x39, and asking for 400x300
// sizes the window to 416x339.
void Form::SetClientSize(int width, int height) {
  if (!window_) return;
  // Measure the frame as it is rather than from the style, so a frame the
  // system draws differently (or not at all) still leaves the asked size.
  RECT outer = WindowRectOf(window_);
  RECT client = {0, 0, 0, 0};
  GetClientRect(window_, &client);
  const int frameW = (outer.right - outer.left) - client.right;
  const int frameH = (outer.bottom - outer.top) - client.bottom;
  SetWindowPos(window_, nullptr, 0, 0, width + frameW, height + frameH, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  // Still off (a caption wrapping onto two menu lines and the like): fix it once.
  GetClientRect(window_, &client);
  // The second pass corrects by whatever difference remains, and only once.
  if (client.right != width || client.bottom != height) {
    outer = WindowRectOf(window_);
    SetWindowPos(window_, nullptr, 0, 0, (outer.right - outer.left) + width - client.right,
                 (outer.bottom - outer.top) + height - client.bottom, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
}

// The client size is read before the style changes and restored afterwards, so the content area
// keeps its size while the frame changes.
void Form::SetBorderStyle(BorderStyle style) {
  if (style == borderStyle_) return;
  const int w = ClientWidth();
  const int h = ClientHeight();
  borderStyle_ = style;
  UpdateStyles();
  SetClientSize(w, h);
}

// The WS_VISIBLE bit is carried over so restyling does not hide the form. SWP_FRAMECHANGED makes
// the system recompute the frame for the new style.
void Form::UpdateStyles() {
  if (!window_) return;
  const LONG_PTR visible = GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE;
  SetWindowLongPtrW(window_, GWL_STYLE, static_cast<LONG_PTR>(StyleFor(borderStyle_)) | visible);
  SetWindowLongPtrW(window_, GWL_EXSTYLE, static_cast<LONG_PTR>(ExStyleFor(borderStyle_)));
  SetWindowPos(window_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Form::SetColor(Color color) {
  color_ = color;
  InvalidateAll();
}

Canvas Form::GetCanvas() const { return Canvas(window_, font_.Handle()); }

// Only controls that take the parent font are told; those with their own font keep it. The whole
// form is then repainted.
void Form::FormFontChanged() {
  for (Control* c : controls_)
    if (c->ParentFont()) c->FontChanged();
  InvalidateAll();
}

// RDW_ALLCHILDREN also repaints child windows inside the area, including the owner-drawn labels.
void Form::InvalidateArea(const RECT& area) {
  if (window_) RedrawWindow(window_, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Form::InvalidateAll() {
  if (window_) RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Form::ControlFocused(Control* control) { focused_ = control; }

// The first match in control order wins; hidden buttons are skipped.
PushButton* Form::DefaultButton() const {
  for (Control* c : controls_) {
    PushButton* b = dynamic_cast<PushButton*>(c);
    if (b && b->Default() && b->Visible()) return b;
  }
  return nullptr;
}

PushButton* Form::CancelButton() const {
  for (Control* c : controls_) {
    PushButton* b = dynamic_cast<PushButton*>(c);
    if (b && b->Cancel() && b->Visible()) return b;
  }
  return nullptr;
}

// Whatever button has the focus wins over the Default button, so Enter presses the focused button.
PushButton* Form::ActiveDefaultButton() const {
  const HWND focus = GetFocus();
  for (Control* c : controls_) {
    PushButton* b = dynamic_cast<PushButton*>(c);
    if (b && focus && b->Handle() == focus) return b;
  }
  return DefaultButton();
}

// Centres the outer window on the primary screen.
void Form::CenterOnScreen() {
  const int left = CenteredOffset(GetSystemMetrics(SM_CXSCREEN), Width());
  const int top = CenteredOffset(GetSystemMetrics(SM_CYSCREEN), Height());
  SetBounds(left, top, Width(), Height());
}

// OnShow runs after centring and before the window appears. The focus then goes to the Default
// button, or else to the first visible button.
void Form::Show() {
  if (!window_) return;
  if (position_ == FormPosition::ScreenCenter) CenterOnScreen();
  if (OnShow) OnShow();
  ShowWindow(window_, SW_SHOW);
  // The default button starts with the focus, so Enter presses it.
  PushButton* first = DefaultButton();
  if (!first) {
    for (Control* c : controls_) {
      PushButton* b = dynamic_cast<PushButton*>(c);
      if (b && b->Visible()) {
        first = b;
        break;
      }
    }
  }
  if (first && first->Handle()) SetFocus(first->Handle());
  UpdateWindow(window_);
}

void Form::Hide() {
  if (window_) ShowWindow(window_, SW_HIDE);
}

// Inside ShowModal, Close ends the modal loop with the cancel result; otherwise it only hides the
// form.
void Form::Close() {
  if (modal_)
    modalResult_ = ModalResultCancel;
  else
    Hide();
}

bool Form::Visible() const { return window_ && IsWindowVisible(window_); }

namespace {
struct DisabledWindows {
  HWND except;
  std::vector<HWND> windows;
};
// Only windows that were visible and enabled are recorded, so ShowModal re-enables exactly the
// ones it disabled.
BOOL CALLBACK DisableOne(HWND hwnd, LPARAM param) {
  DisabledWindows* d = reinterpret_cast<DisabledWindows*>(param);
  if (hwnd != d->except && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    d->windows.push_back(hwnd);
    EnableWindow(hwnd, FALSE);
  }
  return TRUE;
}
}  // namespace

// Disables the thread's other visible, enabled windows, then shows the form and pumps messages
// until modalResult_ becomes non-zero. A button Click, Close or a quit request can set it.
// Afterwards the windows are re-enabled, the form is hidden and the result is returned. A result
// that stays at 0 never ends the loop.
int Form::ShowModal() {
  if (!window_) return 0;
  DisabledWindows disabled = {window_, {}};
  EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&disabled));
  modal_ = true;
  modalResult_ = 0;
  Show();
  SetActiveWindow(window_);
  while (modalResult_ == 0) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // WM_QUIT is posted again so the enclosing message loop also sees it.
    if (got == 0) {
      // Leave the quit request for the outer loop and end as if closed.
      PostQuitMessage(static_cast<int>(msg.wParam));
      modalResult_ = ModalResultCancel;
      break;
    }
    if (got == -1) {
      modalResult_ = ModalResultCancel;
      break;
    }
    if (!PreTranslateMessage(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Windows destroyed during the modal loop are skipped.
  for (HWND hwnd : disabled.windows)
    if (IsWindow(hwnd)) EnableWindow(hwnd, TRUE);
  Hide();
  modal_ = false;
  return modalResult_;
}

// Both letters are uppercased, so 'f' and 'F' match the same caption. Hidden, windowless and
// disabled buttons are skipped.
PushButton* Form::ButtonForAccessKey(wchar_t key) const {
  CharUpperBuffW(&key, 1);
  for (Control* c : controls_) {
    PushButton* b = dynamic_cast<PushButton*>(c);
    if (!b || !b->Visible() || !b->Handle() || !IsWindowEnabled(b->Handle())) continue;
    wchar_t accessKey = AccessKeyOf(b->Caption());
    CharUpperBuffW(&accessKey, 1);
    if (accessKey != 0 && accessKey == key) return b;
  }
  return nullptr;
}

bool Form::PreTranslateMessage(MSG& msg) {
  // Only messages for the form itself or one of its children are examined; all others are
  // dispatched normally.
  if (!window_ || (msg.hwnd != window_ && !IsChild(window_, msg.hwnd))) return false;
  // A button's access key presses it, with or without Alt, as in a system
  // dialog; a letter no button has goes on (Alt+letter then beeps).
  if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
    PushButton* b = ButtonForAccessKey(static_cast<wchar_t>(msg.wParam));
    if (!b) return false;
    b->Click();
    return true;
  }
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  WORD key = static_cast<WORD>(msg.wParam);
  if (keyPreview_ && OnKeyDown) {
    OnKeyDown(key, CurrentShiftState());
    // A key of 0 after the preview handler ends the message here, undispatched.
    if (key == 0) return true;
  }
  // Alt combinations (WM_SYSKEYDOWN) reach only the preview handler.
  if (msg.message != WM_KEYDOWN) return false;
  switch (key) {
    case VK_RETURN:
      if (PushButton* b = ActiveDefaultButton()) {
        b->Click();
        return true;
      }
      return false;
    case VK_ESCAPE:
      if (PushButton* b = CancelButton()) {
        b->Click();
        return true;
      }
      return false;
    case VK_TAB:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    // Tab and the arrow keys cycle through windowed, visible, enabled WS_TABSTOP controls in
    // control order. With three stops and focus on the last, Tab wraps to the first and Shift+Tab
    // on the first goes to the last. Focus outside the stops moves to the first stop in either
    // direction.
    case VK_DOWN: {
      std::vector<HWND> stops;
      for (Control* c : controls_)
        if (c->Handle() && c->Visible() && IsWindowEnabled(c->Handle()) &&
            (GetWindowLongPtrW(c->Handle(), GWL_STYLE) & WS_TABSTOP))
          stops.push_back(c->Handle());
      if (stops.empty()) return false;
      const bool back = key == VK_LEFT || key == VK_UP || (key == VK_TAB && GetKeyState(VK_SHIFT) < 0);
      const auto at = std::find(stops.begin(), stops.end(), GetFocus());
      size_t index = at == stops.end() ? 0 : static_cast<size_t>(at - stops.begin());
      if (at != stops.end()) index = back ? (index + stops.size() - 1) % stops.size() : (index + 1) % stops.size();
      SetFocus(stops[index]);
      return true;
    }
    default:
      return false;
  }
}

// The first component that returns true replaces the fill entirely. The brush is cached and
// rebuilt only when the resolved colour changes, for example a system colour.
void Form::PaintBackground(HDC dc, const RECT& client) {
  for (Component* c : componentOrder_)
    if (c->PaintFormBackground(dc, client)) return;
  const COLORREF color = color_.Resolve();
  if (!brush_ || brushColor_ != color) {
    if (brush_) DeleteObject(brush_);
    brush_ = CreateSolidBrush(color);
    brushColor_ = color;
  }
  FillRect(dc, &client, brush_);
}

// Order: background, then windowless controls, then component overlays on top.
void Form::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  RECT client;
  GetClientRect(window_, &client);
  PaintBackground(dc, client);
  for (Control* c : controls_)
    if (!c->Handle() && c->Visible()) c->Paint(dc);
  for (Component* c : componentOrder_) c->PaintFormOverlay(dc, client);
  EndPaint(window_, &ps);
}

// Shifting the viewport by the control's offset maps form client coordinates into the child's DC.
// The background, the control and the overlays then draw exactly the slice under the control, so a
// transparent label shows the form's look. The old origin is restored afterwards.
void Form::PaintControlWindow(Control& control, HDC dc) {
  RECT client;
  GetClientRect(window_, &client);
  POINT origin;
  OffsetViewportOrgEx(dc, -control.Left(), -control.Top(), &origin);
  PaintBackground(dc, client);
  control.Paint(dc);
  for (Component* c : componentOrder_) c->PaintFormOverlay(dc, client);
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

LRESULT Form::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  for (Component* c : componentOrder_) {
    LRESULT result = 0;
    if (c->FormMessage(message, wParam, lParam, result)) return result;
  }
  switch (message) {
    // Claims the erase is done; the background is filled during WM_PAINT instead.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint();
      return 0;
    // Child buttons and statics get the form's colour, sharing the brush cache with
    // PaintBackground.
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
      const COLORREF color = color_.Resolve();
      if (!brush_ || brushColor_ != color) {
        if (brush_) DeleteObject(brush_);
        brush_ = CreateSolidBrush(color);
        brushColor_ = color;
      }
      return reinterpret_cast<LRESULT>(brush_);
    }
    // Only notifications from one of the form's control windows are handled. A matching control
    // that is not a button falls through to DefWindowProcW.
    case WM_COMMAND: {
      const HWND from = reinterpret_cast<HWND>(lParam);
      for (Control* c : controls_) {
        if (!from || c->Handle() != from) continue;
        PushButton* b = dynamic_cast<PushButton*>(c);
        if (!b) break;
        if (HIWORD(wParam) == BN_CLICKED) b->Click();
        if (HIWORD(wParam) == BN_SETFOCUS) ControlFocused(b);
        return 0;
      }
      break;
    }
    case WM_DRAWITEM: {
      const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      for (Control* c : controls_)
        if (item && c->Handle() && c->Handle() == item->hwndItem) {
          PaintControlWindow(*c, item->hDC);
          return TRUE;
        }
      break;
    }
    case WM_DPICHANGED: {
      // The new DPI comes in HIWORD, and the window adopts the rectangle the system suggests.
      dpi_ = HIWORD(wParam);
      if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam))
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      if (OnDpiChanged) OnDpiChanged(dpi_);
      InvalidateAll();
      return 0;
    }
    case WM_TIMER:
      // The first timer whose id matches handles the message.
      for (Component* c : componentOrder_)
        if (Timer* t = dynamic_cast<Timer*>(c))
          if (t->HandleTimerMessage(wParam)) return 0;
      break;
    case WM_SETFOCUS:
      // When the form itself gets the focus, it passes it on to the last button that had it.
      if (focused_ && focused_->Handle() && IsWindowVisible(focused_->Handle())) SetFocus(focused_->Handle());
      return 0;
    case WM_CLOSE:
      // OnCloseQuery can refuse. Returning 0 keeps DefWindowProcW from destroying the window, so
      // closing only hides it or ends the modal loop.
      if (!OnCloseQuery || OnCloseQuery()) Close();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK Form::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Binding happens at WM_NCCREATE so window_ is set before CreateWindowExW returns. Any message
  // that arrives earlier finds no form and goes to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const CREATESTRUCTW* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    Form* form = static_cast<Form*>(cs->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    if (form) form->window_ = hwnd;
  }
  Form* form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!form) return DefWindowProcW(hwnd, message, wParam, lParam);
  return form->WindowProc(message, wParam, lParam);
}

}  // namespace ui
}  // namespace nmb
