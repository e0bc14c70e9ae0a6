/*
 * Holds the integer arithmetic behind the message dialog's geometry. MulDivRound does rounded
 * scaling. ComputeDialogMetrics uses it to turn dialog units into pixels: horizontal units are a
 * quarter of the average character width and vertical units an eighth of its height. LayoutDialog
 * then places the icon, the label and a centred row of buttons from those metrics. ScaleToDpi
 * rescales design pixels, and AccessKeyOf finds a caption's marked letter.
 */
#include "ui/DialogLayout.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace nmb {
namespace ui {

// The product is taken in 64 bits so int inputs cannot overflow. Rounding is done on the magnitude
// and the sign restored afterwards, which sends halves away from zero: MulDivRound(-5, 1, 2) gives
// -(5 + 1) / 2 = -3.
int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t product = static_cast<int64_t>(a) * b;
  const bool negative = (product < 0) != (c < 0);
  const uint64_t magnitude = static_cast<uint64_t>(product < 0 ? -product : product);
  const uint64_t divisor = static_cast<uint64_t>(c < 0 ? -static_cast<int64_t>(c) : c);
  const uint64_t rounded = (magnitude + divisor / 2) / divisor;
  if (rounded > static_cast<uint64_t>(std::numeric_limits<int>::max())) return -1;
  const int value = static_cast<int>(rounded);
  return negative ? -value : value;
}

// With charWidth 7 and charHeight 16: horzMargin 14, vertMargin 16, horzSpacing 18 (17.5 rounded),
// vertSpacing 20, buttonWidth 88, buttonHeight 28, buttonSpacing 7.
DialogMetrics ComputeDialogMetrics(int charWidth, int charHeight, const std::vector<int>& captionWidths) {
  DialogMetrics m;
  m.horzMargin = MulDivRound(8, charWidth, 4);
  m.vertMargin = MulDivRound(8, charHeight, 8);
  m.horzSpacing = MulDivRound(10, charWidth, 4);
  m.vertSpacing = MulDivRound(10, charHeight, 8);
  m.buttonWidth = MulDivRound(50, charWidth, 4);
  // A caption measured at 100 pixels makes every button 108 wide, not only its own.
  for (int width : captionWidths)
    if (width + 8 > m.buttonWidth) m.buttonWidth = width + 8;
  m.buttonHeight = MulDivRound(14, charHeight, 8);
  m.buttonSpacing = MulDivRound(4, charWidth, 4);
  return m;
}

// With the metrics from the ComputeDialogMetrics example, text 200x30, an icon of 32 and two
// buttons: the icon-and-text block is 250x32 and the button group is 183 wide. The client area is
// then 278x112, the label is at (64, 16), and the buttons are at x 47 and 142 with y 68.
DialogLayout LayoutDialog(const DialogMetrics& m, int textWidth, int textHeight, bool hasIcon, int buttonCount,
                          bool labelRightToLeft, int iconSize) {
  DialogLayout layout;
  int iconTextWidth = textWidth;
  int iconTextHeight = textHeight;
  if (hasIcon) {
    iconTextWidth += iconSize + m.horzSpacing;
    if (iconTextHeight < iconSize) iconTextHeight = iconSize;
  }
  const int groupWidth = buttonCount <= 0 ? 0 : m.buttonWidth * buttonCount + m.buttonSpacing * (buttonCount - 1);
  layout.clientWidth = std::max(iconTextWidth, groupWidth) + 2 * m.horzMargin;
  layout.clientHeight = iconTextHeight + m.buttonHeight + m.vertSpacing + 2 * m.vertMargin;

  layout.hasIcon = hasIcon;
  if (hasIcon) layout.icon = {m.horzMargin, m.vertMargin, iconSize, iconSize};

  // In left-to-right order the label starts after the icon and spacing. Right-to-left mirrors that
  // left edge about the client width.
  int labelLeft = iconTextWidth - textWidth + m.horzMargin;
  if (labelRightToLeft) labelLeft = layout.clientWidth - labelLeft - textWidth;
  layout.label = {labelLeft, m.vertMargin, textWidth, textHeight};

  // Integer division, so an odd leftover pixel goes to the right of the button group.
  int x = (layout.clientWidth - groupWidth) / 2;
  const int y = iconTextHeight + m.vertMargin + m.vertSpacing;
  for (int i = 0; i < buttonCount; ++i) {
    layout.buttons.push_back({x, y, m.buttonWidth, m.buttonHeight});
    x += m.buttonWidth + m.buttonSpacing;
  }
  return layout;
}

// Each extent is halved separately: CenteredOffset(1025, 300) gives 512 - 150 = 362.
int CenteredOffset(int screenExtent, int outerExtent) { return screenExtent / 2 - outerExtent / 2; }

int ScaleToDpi(int designPixels, int dpi) { return MulDivRound(designPixels, dpi, DesignDpi); }

// The loop stops one character before the end, so a trailing '&' marks nothing. "&&F&ile" skips
// the doubled ampersand and returns 'i'.
wchar_t AccessKeyOf(const std::wstring& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] != L'&') return caption[i + 1];
    ++i;  // "&&": a shown ampersand
  }
  return 0;
}

}  // namespace ui
}  // namespace nmb
