// A top-level Unicode form: owns its components and child controls, shows
// modally (its own message loop until a modal result is set) or modelessly.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/Component.h"
#include "ui/Controls.h"
#include "ui/Graphics.h"

namespace nmb {
namespace ui {

enum class BorderStyle {
  None,    // no frame, no caption
  Dialog,  // fixed size, title bar with a close box
  Sizeable,
};

enum class FormPosition {
  Designed,      // Left/Top as set
  ScreenCenter,  // centred on the screen each time it is shown
};

// Keys and mouse buttons held down, as a key handler sees them.
enum ShiftFlag : unsigned {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
};
using ShiftState = unsigned;
// From this thread's key state (GetKeyState).
ShiftState CurrentShiftState();

// Modal result of a form closed without a button (close box, system menu).
constexpr int ModalResultCancel = 2;

// Dots per inch of the monitor a window is on, as that window sees it
// (96 for a program the system scales); the system's dpi where the system
// cannot say per monitor.
int WindowDpi(HWND window);

class Form {
 public:
  // owner: the window that owns this one; null uses the application window.
  explicit Form(HWND owner = nullptr);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND Handle() const { return window_; }

  // Creates a component owned by this form; controls also become children,
  // in creation order.
  template <typename T, typename... Args>
  T* Add(Args&&... args) {
    std::unique_ptr<T> made(new T(*this, std::forward<Args>(args)...));
    T* raw = made.get();
    Adopt(std::move(made));
    return raw;
  }
  const std::vector<Component*>& Components() const { return componentOrder_; }
  const std::vector<Control*>& Controls() const { return controls_; }
  Component* FindComponent(const std::string& name) const;

  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);

  // Outer bounds, frame included.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int left);
  void SetTop(int top);
  void SetBounds(int left, int top, int width, int height);
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientSize(int width, int height);

  BorderStyle GetBorderStyle() const { return borderStyle_; }
  // Keeps the client size.
  void SetBorderStyle(BorderStyle style);
  FormPosition Position() const { return position_; }
  void SetPosition(FormPosition position) { position_ = position; }

  Color BackColor() const { return color_; }
  void SetColor(Color color);
  Font& GetFont() { return font_; }
  const Font& GetFont() const { return font_; }
  void SetFont(const FontSpec& font) { font_.Assign(font); }
  // A DC of this form with the form's font selected, for measuring.
  Canvas GetCanvas() const;

  bool RightToLeft() const { return rightToLeft_; }
  void SetRightToLeft(bool rtl) { rightToLeft_ = rtl; }

  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int context) { helpContext_ = context; }
  const std::string& HelpFile() const { return helpFile_; }
  void SetHelpFile(const std::string& file) { helpFile_ = file; }

  // With key preview on, OnKeyDown sees every key going to the form or its
  // controls first; it may set the key to 0 to swallow it.
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool preview) { keyPreview_ = preview; }
  std::function<void(WORD& key, ShiftState shift)> OnKeyDown;
  std::function<void()> OnShow;
  // Asked before a close request (close box, Alt+F4, WM_CLOSE) closes the
  // form; false keeps it open. Close() itself is not asked.
  std::function<bool()> OnCloseQuery;

  // Dots per inch of the monitor the form is on: set when the form is
  // created and whenever the system moves it to another dpi. The form has
  // already taken the system's suggested bounds when OnDpiChanged runs.
  int Dpi() const { return dpi_; }
  std::function<void(int dpi)> OnDpiChanged;

  // Shows the form and runs a message loop until a modal result is set
  // (button, Esc on a cancel button, close box); returns that result. The
  // application's other windows are disabled meanwhile.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }
  bool InModalLoop() const { return modal_; }

  // Modeless: shows and returns at once; Close hides it again.
  void Show();
  void Hide();
  void Close();
  bool Visible() const;

  // Called by controls when they change. Child windows in the area are
  // redrawn too, so labels drawn over the background follow it.
  void InvalidateArea(const RECT& area);
  void ControlFocused(Control* control);
  PushButton* DefaultButton() const;
  PushButton* CancelButton() const;
  // The button Enter presses: the focused button, else the default one.
  PushButton* ActiveDefaultButton() const;

  // Handles navigation and dialog keys for messages of this form's windows;
  // true when the message was used up. Modal loops call it for every message.
  bool PreTranslateMessage(MSG& msg);

 protected:
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void Adopt(std::unique_ptr<Component> component);
  void Paint();
  void PaintBackground(HDC dc, const RECT& client);
  // An owner-drawn control window: the form's background under it, then
  // the control, both in the form's coordinates.
  void PaintControlWindow(Control& control, HDC dc);
  void InvalidateAll();
  PushButton* ButtonForAccessKey(wchar_t key) const;
  void CenterOnScreen();
  void UpdateStyles();
  void FormFontChanged();
  static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<Component*> componentOrder_;
  std::vector<Control*> controls_;
  std::wstring caption_;
  BorderStyle borderStyle_ = BorderStyle::Sizeable;
  FormPosition position_ = FormPosition::Designed;
  Color color_ = Color::System(COLOR_BTNFACE);
  Font font_;
  HBRUSH brush_ = nullptr;
  COLORREF brushColor_ = 0;
  bool rightToLeft_ = false;
  int helpContext_ = 0;
  std::string helpFile_;
  bool keyPreview_ = false;
  bool modal_ = false;
  int modalResult_ = 0;
  int dpi_ = 96;  // until the window says
  Control* focused_ = nullptr;
};

// The application's help system: shows a topic of a help file. None is
// installed by default, so help requests do nothing.
using HelpHandler = std::function<void(const std::string& helpFile, int context)>;
void SetHelpHandler(HelpHandler handler);
void ShowHelpContext(const std::string& helpFile, int context);

}  // namespace ui
}  // namespace nmb
