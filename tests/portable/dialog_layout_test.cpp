// Layout arithmetic of the message dialog, with the character size given.
#include <gtest/gtest.h>

#include "ui/DialogLayout.h"

using namespace nmb::ui;

TEST(DialogLayout, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(MulDivRound(10, 13, 8), 16);  // 16.25
  EXPECT_EQ(MulDivRound(14, 13, 8), 23);  // 22.75
  EXPECT_EQ(MulDivRound(5, 1, 2), 3);     // 2.5
  EXPECT_EQ(MulDivRound(-5, 1, 2), -3);
  EXPECT_EQ(MulDivRound(5, 1, -2), -3);
  // A zero divisor yields -1, and so does a quotient too large for 32 bits, as the 4e18 case on
  // the next line shows.
  EXPECT_EQ(MulDivRound(7, 3, 0), -1);
  EXPECT_EQ(MulDivRound(2000000000, 2000000000, 1), -1);
  // 2000000000 times 3 overflows 32 bits, but the quotient 1500000000 fits, so the product must be
  // formed in a wider type before the division.
  EXPECT_EQ(MulDivRound(2000000000, 3, 4), 1500000000);  // product beyond 32 bits
}

TEST(DialogLayout, WorkedExampleInformationYesNo) {
  const DialogMetrics m = ComputeDialogMetrics(6, 13, {20, 67});
  EXPECT_EQ(m.horzMargin, 12);
  EXPECT_EQ(m.vertMargin, 13);
  EXPECT_EQ(m.horzSpacing, 15);
  EXPECT_EQ(m.vertSpacing, 16);
  EXPECT_EQ(m.buttonWidth, 75);
  EXPECT_EQ(m.buttonHeight, 23);
  EXPECT_EQ(m.buttonSpacing, 6);

  const DialogLayout l = LayoutDialog(m, 200, 13, true, 2, false);
  // Width 271 is margin 12, icon 32, spacing 15, text 200 and margin 12. Height 97 is margin 13,
  // icon 32 (taller than the text's 13), spacing 16, button 23 and margin 13.
  EXPECT_EQ(l.clientWidth, 271);
  EXPECT_EQ(l.clientHeight, 97);
  ASSERT_TRUE(l.hasIcon);
  EXPECT_EQ(l.icon.left, 12);
  EXPECT_EQ(l.icon.top, 13);
  EXPECT_EQ(l.icon.width, 32);
  EXPECT_EQ(l.icon.height, 32);
  EXPECT_EQ(l.label.left, 59);
  EXPECT_EQ(l.label.top, 13);
  EXPECT_EQ(l.label.width, 200);
  EXPECT_EQ(l.label.height, 13);
  ASSERT_EQ(l.buttons.size(), 2u);
  // Two buttons and one gap make a group of 156 pixels. (271 - 156) / 2 = 57.5 truncates to 57,
  // and the second button starts 75 + 6 further on, at 138.
  EXPECT_EQ(l.buttons[0].left, 57);
  EXPECT_EQ(l.buttons[0].top, 61);
  EXPECT_EQ(l.buttons[1].left, 138);
  EXPECT_EQ(l.buttons[1].top, 61);
  for (const LayoutRect& b : l.buttons) {
    EXPECT_EQ(b.width, 75);
    EXPECT_EQ(b.height, 23);
  }
}

TEST(DialogLayout, LongCaptionWidensEveryButton) {
  EXPECT_EQ(ComputeDialogMetrics(6, 13, {67}).buttonWidth, 75);  // 67 + 8 is not wider
  EXPECT_EQ(ComputeDialogMetrics(6, 13, {68}).buttonWidth, 76);
  EXPECT_EQ(ComputeDialogMetrics(6, 13, {10, 120, 90}).buttonWidth, 128);
  EXPECT_EQ(ComputeDialogMetrics(6, 13, {}).buttonWidth, 75);
}

TEST(DialogLayout, ButtonsOrTextDecideTheWidth) {
  const DialogMetrics m = ComputeDialogMetrics(6, 13, {});
  // No icon, no buttons: text and margins only; only the close box remains.
  DialogLayout l = LayoutDialog(m, 100, 13, false, 0, false);
  EXPECT_EQ(l.clientWidth, 100 + 24);
  // The button row's height and its spacing are still counted, though no button is laid out.
  EXPECT_EQ(l.clientHeight, 13 + 23 + 16 + 26);
  EXPECT_FALSE(l.hasIcon);
  EXPECT_EQ(l.label.left, 12);
  EXPECT_TRUE(l.buttons.empty());

  // Three buttons wider than a short text: the group sets the width and
  // starts at the margin.
  l = LayoutDialog(m, 40, 13, false, 3, false);
  // The 237 pixels of buttons outweigh the 40 of text, so the width is 237 plus two margins.
  const int group = 3 * 75 + 2 * 6;
  EXPECT_EQ(l.clientWidth, group + 24);
  EXPECT_EQ(l.buttons[0].left, 12);
  EXPECT_EQ(l.buttons[2].left, 12 + 2 * (75 + 6));
  // Without an icon, the text's 13 is the tallest thing above the buttons.
  EXPECT_EQ(l.buttons[0].top, 13 + 13 + 16);

  // A tall text with an icon keeps its own height.
  l = LayoutDialog(m, 200, 52, true, 1, false);
  EXPECT_EQ(l.clientHeight, 52 + 23 + 16 + 26);
  EXPECT_EQ(l.buttons[0].top, 52 + 13 + 16);
  // The single button is centred: (271 - 75) / 2 = 98.
  EXPECT_EQ(l.buttons[0].left, (l.clientWidth - 75) / 2);
}

TEST(DialogLayout, ScaledIconMovesTheTextAndSetsTheLeastHeight) {
  // The worked example at 200 %: character size 12 by 26, a 64-pixel icon.
  const DialogMetrics m = ComputeDialogMetrics(12, 26, {});
  // The last argument sets the icon size. The 64-pixel icon is taller than the 26-pixel text, so
  // it sets the button row's top at 64 + 26 + 33.
  const DialogLayout l = LayoutDialog(m, 400, 26, true, 2, false, 64);
  EXPECT_EQ(l.icon.width, 64);
  EXPECT_EQ(l.icon.height, 64);
  EXPECT_EQ(l.label.left, 24 + 64 + 30);
  EXPECT_EQ(l.clientWidth, 400 + 64 + 30 + 2 * 24);
  EXPECT_EQ(l.buttons[0].top, 64 + 26 + 33);
}

TEST(DialogLayout, RightToLeftLabelMirrorsItsLeftEdge) {
  const DialogMetrics m = ComputeDialogMetrics(6, 13, {});
  const DialogLayout l = LayoutDialog(m, 200, 13, true, 2, true);
  // Mirroring measures from the right edge: 271 - 59 - 200 = 12, the width of the margin.
  EXPECT_EQ(l.label.left, 271 - 59 - 200);
}

TEST(DialogLayout, CentringTruncatesBothHalves) {
  // Each size is halved on its own before the subtraction: 512 - 138 = 374, one more than (1024 -
  // 277) / 2 would truncate to. A window larger than the screen gives a negative offset.
  EXPECT_EQ(CenteredOffset(1024, 277), 512 - 138);
  EXPECT_EQ(CenteredOffset(768, 768), 0);
  EXPECT_EQ(CenteredOffset(800, 1001), 400 - 500);
}

TEST(DialogLayout, AccessKeyIsTheLetterAfterTheFirstSingleAmpersand) {
  const struct {
    const wchar_t* caption;
    wchar_t key;
  } cases[] = {
      {L"&Yes", L'Y'},       {L"N&o to All", L'o'}, {L"\u306F\u3044(&Y)", L'Y'}, {L"Save && &quit", L'q'},
      {L"&&Yes", 0},         {L"OK", 0},            {L"Trailing&", 0},          {L"", 0},
      {L"&\u00D6ffnen", L'\u00D6'},
  };
  // Casing is kept (the 'o' in "N&o to All"). "&&" is a literal ampersand and is skipped over, and
  // a trailing or missing ampersand gives 0.
  for (const auto& c : cases) EXPECT_EQ(AccessKeyOf(c.caption), c.key) << static_cast<int>(c.key);
}
