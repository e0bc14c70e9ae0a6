// Child controls of a form: Unicode label, push button and image.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "ui/Component.h"
#include "ui/Graphics.h"

namespace nmb {
namespace ui {

// A control placed on its owner form. A control that takes its parent's
// font (the default) draws with the form's font; giving it a font of its
// own turns that off.
class Control : public Component {
 public:
  explicit Control(Form& owner);
  ~Control() override = default;

  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.right - bounds_.left; }
  int Height() const { return bounds_.bottom - bounds_.top; }
  RECT BoundsRect() const { return bounds_; }
  void SetBounds(int left, int top, int width, int height);
  void SetBoundsRect(const RECT& rect) { SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top); }

  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);

  // The control's own font; changing it turns ParentFont off.
  Font& OwnFont() { return font_; }
  const Font& OwnFont() const { return font_; }
  void SetFont(const FontSpec& font);
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool parentFont);
  // The font the control draws with.
  HFONT EffectiveFont() const;
  const FontSpec& EffectiveFontSpec() const;

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // Right-to-left reading order.
  bool RightToLeft() const { return rightToLeft_; }
  void SetRightToLeft(bool rtl);

  // Child window of the control; windowless controls have none and are
  // drawn by the form.
  virtual HWND Handle() const { return nullptr; }
  virtual void Paint(HDC dc) { (void)dc; }
  // The form's font or the control's own font changed.
  virtual void FontChanged();

 protected:
  virtual void Changed();

 private:
  RECT bounds_ = {0, 0, 0, 0};
  std::wstring caption_;
  Font font_;
  bool parentFont_ = true;
  bool visible_ = true;
  bool rightToLeft_ = false;
};

// Text drawn with DrawTextW; fixed size. It has a child window of the
// static class whose window text is the caption, so screen readers find the
// text as they find it in a system dialog; the form draws it (owner-drawn),
// so a transparent label shows the form's own background.
class Label : public Control {
 public:
  explicit Label(Form& owner);
  ~Label() override;

  HWND Handle() const override { return window_; }

  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool wrap);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent);
  Color BackColor() const { return color_; }
  void SetColor(Color color);
  // '&' marks an underlined access key when on; shown as typed when off.
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool show);

  // Draws in the form's client coordinates.
  void Paint(HDC dc) override;
  UINT DrawFormat() const;

 protected:
  void Changed() override;

 private:
  HWND window_ = nullptr;
  bool wordWrap_ = false;
  bool transparent_ = false;
  bool showAccelChar_ = false;
  Color color_ = Color::System(COLOR_BTNFACE);
};

// Windowless image showing an icon stretched to its bounds.
class Image : public Control {
 public:
  explicit Image(Form& owner) : Control(owner) {}
  HICON Icon() const { return icon_; }
  // The icon is not freed by the image (stock and shared icons).
  void SetIcon(HICON icon);
  void Paint(HDC dc) override;

 private:
  HICON icon_ = nullptr;
};

// A push button (a child BUTTON window). A click runs OnClick, then sets the
// form's modal result to ModalResult when that is not 0.
class PushButton : public Control {
 public:
  explicit PushButton(Form& owner);
  ~PushButton() override;

  HWND Handle() const override { return window_; }
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }
  // Pressed by Enter (unless another button has the focus).
  bool Default() const { return default_; }
  void SetDefault(bool isDefault);
  // Pressed by Esc.
  bool Cancel() const { return cancel_; }
  void SetCancel(bool isCancel) { cancel_ = isCancel; }
  std::function<void()> OnClick;

  void Click();
  void FontChanged() override;
  int CommandId() const { return id_; }

 protected:
  void Changed() override;

 private:
  HWND window_ = nullptr;
  int id_ = 0;
  int modalResult_ = 0;
  bool default_ = false;
  bool cancel_ = false;
};

}  // namespace ui
}  // namespace nmb
