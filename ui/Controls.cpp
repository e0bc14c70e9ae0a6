/*
 * Implements the controls. Every setter stores its value and calls Changed. For a windowless
 * control, Changed invalidates the control's bounds on the form; for a windowed control, it pushes
 * the caption, position and visibility to the child window. A Label keeps an owner-drawn STATIC
 * child, and the form routes that child's painting back to Label::Paint. A PushButton keeps a
 * BUTTON child whose click notifications the form turns into Click.
 */
#include "ui/Controls.h"

#include "ui/Form.h"

namespace nmb {
namespace ui {

namespace {
// The id system dialogs give their static texts.
constexpr int StaticControlId = 0xFFFF;
}  // namespace

// The control starts from a copy of the form's font description. The change callback is installed
// after that copy, so the copy cannot clear parentFont_; any later change to the control's own
// font does.
Control::Control(Form& owner) : Component(owner) {
  font_.Assign(owner.GetFont().Description());
  font_.SetOnChange([this] {
    parentFont_ = false;
    FontChanged();
  });
}

// The old area is invalidated before the bounds move, and the base Changed invalidates the new
// one, so both places repaint.
void Control::SetBounds(int left, int top, int width, int height) {
  if (visible_) Owner().InvalidateArea(bounds_);
  bounds_ = {left, top, left + width, top + height};
  Changed();
}

void Control::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  Changed();
}

void Control::SetFont(const FontSpec& font) { font_.Assign(font); }

void Control::SetParentFont(bool parentFont) {
  parentFont_ = parentFont;
  FontChanged();
}

HFONT Control::EffectiveFont() const { return parentFont_ ? Owner().GetFont().Handle() : font_.Handle(); }

const FontSpec& Control::EffectiveFontSpec() const { return parentFont_ ? Owner().GetFont().Description() : font_.Description(); }

// While still visible, the control's old area is invalidated here. After hiding, the base Changed
// does nothing because visible_ is already false, so this first call is what clears a hidden
// control.
void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  if (visible_) Owner().InvalidateArea(bounds_);
  visible_ = visible;
  Changed();
}

void Control::SetRightToLeft(bool rtl) {
  rightToLeft_ = rtl;
  Changed();
}

void Control::FontChanged() { Changed(); }

// Windowless controls only need their area repainted by the form.
void Control::Changed() {
  if (visible_) Owner().InvalidateArea(bounds_);
}

Label::Label(Form& owner) : Control(owner) {
  // SS_NOPREFIX keeps an '&' of the text in the accessible name, as shown.
  window_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOPREFIX, 0, 0, 0, 0,
                            owner.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(StaticControlId)),
                            GetModuleHandleW(nullptr), nullptr);
}

Label::~Label() {
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

// Every change rewrites the child's whole state: prefix style, text, position and visibility. The
// repaint passes FALSE, with no erase, because the form paints the background itself.
void Label::Changed() {
  if (!window_) {
    Control::Changed();
    return;
  }
  LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
  // Removing SS_NOPREFIX lets '&' mark an access key; adding it shows '&' as typed.
  style = showAccelChar_ ? (style & ~static_cast<LONG_PTR>(SS_NOPREFIX)) : (style | SS_NOPREFIX);
  SetWindowLongPtrW(window_, GWL_STYLE, style);
  SetWindowTextW(window_, Caption().c_str());
  SetWindowPos(window_, nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, Visible() ? SW_SHOWNA : SW_HIDE);
  InvalidateRect(window_, nullptr, FALSE);
}

void Label::SetWordWrap(bool wrap) {
  wordWrap_ = wrap;
  Changed();
}
void Label::SetTransparent(bool transparent) {
  transparent_ = transparent;
  Changed();
}
void Label::SetColor(Color color) {
  color_ = color;
  Changed();
}
void Label::SetShowAccelChar(bool show) {
  showAccelChar_ = show;
  Changed();
}

// For example, word wrap on, access keys off and right-to-left gives DT_EXPANDTABS | DT_WORDBREAK
// | DT_NOPREFIX | DT_RIGHT | DT_RTLREADING.
UINT Label::DrawFormat() const {
  UINT format = DT_EXPANDTABS;
  if (wordWrap_) format |= DT_WORDBREAK;
  if (!showAccelChar_) format |= DT_NOPREFIX;
  format |= RightToLeft() ? (DT_RIGHT | DT_RTLREADING) : DT_LEFT;
  return format;
}

// Draws at BoundsRect in form client coordinates. Form::PaintControlWindow shifts the viewport so
// this lands inside the child window. The background brush is created and freed on each paint, and
// the previous font is selected back before returning.
void Label::Paint(HDC dc) {
  RECT r = BoundsRect();
  if (!transparent_) {
    HBRUSH brush = CreateSolidBrush(color_.Resolve());
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  const HGDIOBJ old = SelectObject(dc, EffectiveFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, EffectiveFontSpec().color.Resolve());
  DrawTextW(dc, Caption().c_str(), static_cast<int>(Caption().size()), &r, DrawFormat());
  SelectObject(dc, old);
}

void Image::SetIcon(HICON icon) {
  icon_ = icon;
  Changed();
}

void Image::Paint(HDC dc) {
  if (icon_) DrawIconEx(dc, Left(), Top(), icon_, Width(), Height(), 0, nullptr, DI_NORMAL);
}

namespace {
int NextButtonId() {
  static int next = 1000;
  return next++;
}
}  // namespace

// Each button gets a fresh command id counting up from 1000, shared across all forms, and uses it
// as its child-window id.
PushButton::PushButton(Form& owner) : Control(owner), id_(NextButtonId()) {
  window_ = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, 0, 0,
                            0, 0, owner.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                            GetModuleHandleW(nullptr), nullptr);
  if (window_) SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(EffectiveFont()), FALSE);
}

PushButton::~PushButton() {
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

// Passing TRUE as lParam makes the button redraw with its new default frame.
void PushButton::SetDefault(bool isDefault) {
  default_ = isDefault;
  if (window_) SendMessageW(window_, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

// OnClick runs before the modal result is applied, so a handler that calls SetModalResult affects
// this same click.
void PushButton::Click() {
  if (OnClick) OnClick();
  if (modalResult_ != 0) Owner().SetModalResult(modalResult_);
}

// Does not call Control::FontChanged. The button window redraws itself through WM_SETFONT with
// TRUE.
void PushButton::FontChanged() {
  if (window_) SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(EffectiveFont()), TRUE);
}

// Unlike Label, nothing on the form is invalidated, since the BUTTON window paints itself.
void PushButton::Changed() {
  if (!window_) return;
  SetWindowTextW(window_, Caption().c_str());
  SetWindowPos(window_, nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, Visible() ? SW_SHOWNA : SW_HIDE);
}

}  // namespace ui
}  // namespace nmb
