// Colours, fonts and a measuring canvas for the form layer.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

namespace nmb {
namespace ui {

// An RGB value or one of the system's colours (COLOR_MENU and friends),
// resolved when drawn so a theme change is followed.
class Color {
 public:
  static Color Rgb(COLORREF rgb) { return Color(false, static_cast<int>(rgb)); }
  static Color System(int index) { return Color(true, index); }
  COLORREF Resolve() const { return system_ ? GetSysColor(value_) : static_cast<COLORREF>(value_); }
  bool IsSystem() const { return system_; }
  int Value() const { return value_; }
  bool operator==(const Color& o) const { return system_ == o.system_ && value_ == o.value_; }
  bool operator!=(const Color& o) const { return !(*this == o); }

 private:
  Color(bool system, int value) : system_(system), value_(value) {}
  bool system_;
  int value_;
};

enum FontStyle : unsigned {
  fsBold = 1,
  fsItalic = 2,
  fsUnderline = 4,
  fsStrikeOut = 8,
};

// What a font is: face name, character set, character height in pixels
// (0 leaves the face's default), style bits and text colour.
struct FontSpec {
  std::wstring name = L"MS Shell Dlg 2";
  BYTE charset = DEFAULT_CHARSET;
  int height = 11;
  unsigned style = 0;
  Color color = Color::System(COLOR_WINDOWTEXT);

  static FontSpec FromLogFont(const LOGFONTW& lf);
  LOGFONTW ToLogFont() const;
};

// A FontSpec and the GDI font made from it on first use; every change drops
// the GDI font and tells the owner, which repaints with the new one.
class Font {
 public:
  Font() = default;
  explicit Font(const FontSpec& font) : description_(font) {}
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const FontSpec& Description() const { return description_; }
  const std::wstring& Name() const { return description_.name; }
  BYTE Charset() const { return description_.charset; }
  int Height() const { return description_.height; }
  unsigned Style() const { return description_.style; }
  Color TextColor() const { return description_.color; }

  void Assign(const FontSpec& font);
  void SetName(const std::wstring& name);
  void SetCharset(BYTE charset);
  void SetHeight(int height);
  void SetStyle(unsigned style);
  void SetColor(Color color);

  HFONT Handle() const;
  void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 private:
  void Changed();
  FontSpec description_;
  mutable HFONT handle_ = nullptr;
  std::function<void()> onChange_;
};

// A device context of a window (or the screen) with a font selected, for
// measuring text. Lives for one measurement job.
class Canvas {
 public:
  Canvas(HWND window, HFONT font);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  Canvas(Canvas&& other) noexcept;
  Canvas& operator=(Canvas&&) = delete;

  HDC Handle() const { return dc_; }
  // DrawTextW in calculate-only mode over `count` characters of `text`
  // (-1: up to its end); returns the rectangle it computed from `rect`.
  RECT MeasureText(const std::wstring& text, int count, RECT rect, UINT format) const;
  SIZE TextExtent(const std::wstring& text) const;

 private:
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ oldFont_ = nullptr;
};

}  // namespace ui
}  // namespace nmb
