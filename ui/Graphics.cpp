/*
 * Converts font descriptions to and from LOGFONTW, keeps a GDI font that is created on first use
 * and dropped on every change, and wraps a window DC for measuring text. Font setters other than
 * SetColor delete the handle and call the owner's callback; Handle() then rebuilds it. Canvas
 * selects the font on construction and restores it and releases the DC on destruction.
 */
#include "ui/Graphics.h"

#include <cwchar>

namespace nmb {
namespace ui {

FontSpec FontSpec::FromLogFont(const LOGFONTW& lf) {
  FontSpec font;
  font.name = lf.lfFaceName;
  font.charset = lf.lfCharSet;
  // GDI's negative heights (character height) and positive ones (cell height) both become positive
  // here: -13 and 13 each give 13.
  font.height = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  font.style = (lf.lfWeight >= FW_BOLD ? fsBold : 0u) | (lf.lfItalic ? fsItalic : 0u) |
               (lf.lfUnderline ? fsUnderline : 0u) | (lf.lfStrikeOut ? fsStrikeOut : 0u);
  return font;
}

LOGFONTW FontSpec::ToLogFont() const {
  LOGFONTW lf = {};
  // Negated so GDI matches character height, as FontSpec's height means: 11 becomes -11.
  lf.lfHeight = -height;
  lf.lfWeight = (style & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style & fsItalic) ? TRUE : FALSE;
  lf.lfUnderline = (style & fsUnderline) ? TRUE : FALSE;
  lf.lfStrikeOut = (style & fsStrikeOut) ? TRUE : FALSE;
  lf.lfCharSet = charset;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  // At most LF_FACESIZE-1 characters are copied; the zeroed struct keeps the terminator, so longer
  // names are cut short.
  wcsncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
  return lf;
}

Font::~Font() {
  if (handle_) DeleteObject(handle_);
}

void Font::Changed() {
  if (handle_) {
    DeleteObject(handle_);
    handle_ = nullptr;
  }
  if (onChange_) onChange_();
}

void Font::Assign(const FontSpec& font) {
  description_ = font;
  Changed();
}
void Font::SetName(const std::wstring& name) {
  description_.name = name;
  Changed();
}
void Font::SetCharset(BYTE charset) {
  description_.charset = charset;
  Changed();
}
void Font::SetHeight(int height) {
  description_.height = height;
  Changed();
}
void Font::SetStyle(unsigned style) {
  description_.style = style;
  Changed();
}
void Font::SetColor(Color color) {
  description_.color = color;
  // Colour is not part of the GDI font, so the handle stays; the owner is still told.
  if (onChange_) onChange_();
}

HFONT Font::Handle() const {
  if (!handle_) {
    const LOGFONTW lf = description_.ToLogFont();
    handle_ = CreateFontIndirectW(&lf);
  }
  return handle_;
}

Canvas::Canvas(HWND window, HFONT font) : window_(window), dc_(GetDC(window)) {
  if (dc_ && font) oldFont_ = SelectObject(dc_, font);
}

Canvas::Canvas(Canvas&& other) noexcept : window_(other.window_), dc_(other.dc_), oldFont_(other.oldFont_) {
  // Emptying the source stops its destructor from restoring the font or releasing the DC a second
  // time.
  other.dc_ = nullptr;
  other.oldFont_ = nullptr;
}

Canvas::~Canvas() {
  if (!dc_) return;
  if (oldFont_) SelectObject(dc_, oldFont_);
  ReleaseDC(window_, dc_);
}

RECT Canvas::MeasureText(const std::wstring& text, int count, RECT rect, UINT format) const {
  // A count may take in the terminating zero, which c_str() guarantees.
  if (count > static_cast<int>(text.size()) + 1) count = static_cast<int>(text.size()) + 1;
  DrawTextW(dc_, text.c_str(), count, &rect, format | DT_CALCRECT);
  return rect;
}

SIZE Canvas::TextExtent(const std::wstring& text) const {
  SIZE size = {0, 0};
  GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

}  // namespace ui
}  // namespace nmb
