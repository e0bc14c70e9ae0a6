// Layout arithmetic of the message dialog: margins and spacing from the
// average character size, then every control's place from the measured
// sizes. Plain integers, so it is unit-tested without a display.
#pragma once
#include <string>
#include <vector>

namespace nmb {
namespace ui {

// a * b / c rounded to the nearest integer, halves away from zero, as the
// platform's MulDiv; -1 when c is 0 or the result does not fit.
int MulDivRound(int a, int b, int c);

struct LayoutRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct DialogMetrics {
  int horzMargin = 0;
  int vertMargin = 0;
  int horzSpacing = 0;
  int vertSpacing = 0;
  int buttonWidth = 0;
  int buttonHeight = 0;
  int buttonSpacing = 0;
};

// captionWidths: the measured width of each button's caption; a caption
// wider than the standard button widens every button to its width plus 8.
DialogMetrics ComputeDialogMetrics(int charWidth, int charHeight, const std::vector<int>& captionWidths);

struct DialogLayout {
  int clientWidth = 0;
  int clientHeight = 0;
  bool hasIcon = false;
  LayoutRect icon;  // iconSize square when hasIcon
  LayoutRect label;
  std::vector<LayoutRect> buttons;  // in button order
};

// The icon's side at 96 dpi.
constexpr int DesignIconSize = 32;

// textWidth/textHeight: the message as measured with word breaking inside
// half the screen width. labelRightToLeft mirrors the label's left edge.
// iconSize: the icon's side at the dialog's dpi.
DialogLayout LayoutDialog(const DialogMetrics& metrics, int textWidth, int textHeight, bool hasIcon,
                          int buttonCount, bool labelRightToLeft, int iconSize = DesignIconSize);

// Left (or top) edge that centres an outer extent on the screen.
int CenteredOffset(int screenExtent, int outerExtent);

// Forms are designed in pixels at this dpi.
constexpr int DesignDpi = 96;
// A design size in pixels at `dpi`, rounded as MulDiv rounds.
int ScaleToDpi(int designPixels, int dpi);

// The letter after the first single '&' of a caption ("&&" shows one '&'
// and marks nothing); 0 when there is none.
wchar_t AccessKeyOf(const std::wstring& caption);

}  // namespace ui
}  // namespace nmb
