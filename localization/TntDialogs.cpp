/*
 * Builds and shows modal message dialogs whose title and button captions come from the language
 * texts by string id. BuildMessageDialog checks the kind and the buttons, then measures the
 * captions and the message on the form's canvas. It lets the layout code place the icon, label and
 * buttons, and adds them to the form. ShowMessageDialogAtHelp adds help and position and runs the
 * form modally; the other Show functions call it with defaults. Ctrl+C on the form copies its
 * title, message and button captions to the clipboard.
 */
#include "localization/TntDialogs.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "common/Application.h"
#include "common/Interaction.h"
#include "common/WideText.h"
#include "localization/NMBUnicodeMisc.h"
#include "ui/DialogLayout.h"

namespace nmb {

// Indexed by TDialogButton, like the result and caption-id tables, so a button's name, modal
// result and caption share one index. Help gets mrNone and relies on a click handler instead.
const char* const DialogButtonNames[DialogButtonCount] = {"Yes",   "No",  "OK",      "Cancel",   "Abort", "Retry",
                                                          "Ignore", "All", "NoToAll", "YesToAll", "Help"};
const TModalResult DialogButtonResults[DialogButtonCount] = {mrYes, mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                                             mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone};

namespace {

// The number behind a stock icon's resource name, whichever character width
// the headers give the name.
int StockIconId(const void* resource) { return static_cast<int>(reinterpret_cast<ULONG_PTR>(resource)); }

}  // namespace

// Indexed by TDialogKind. The fifth entry, 0, leaves the dialog without an icon.
const int DialogKindIcons[5] = {StockIconId(IDI_WARNING), StockIconId(IDI_ERROR), StockIconId(IDI_INFORMATION),
                                StockIconId(IDI_QUESTION), 0};

namespace {

const int32_t ButtonCaptionIds[DialogButtonCount] = {1197, 1198, 1173, 1207, 1315, 1316,
                                                     1317, 1318, 1319, 1320, 1003};

// The system's metrics structure up to and including the message font:
// the layout every version of the system accepts.
constexpr UINT MetricsSizeThroughMessageFont = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA);
// A different size from the headers stops the build rather than silently changing the cbSize
// passed to the system.
static_assert(MetricsSizeThroughMessageFont == 340, "metrics layout");

// Copies only height, weight, the style flags and the charset, and converts the face name from the
// ANSI code page. Width, escapement, pitch and the other fields stay zero.
ui::FontSpec FontSpecFromAnsi(const LOGFONTA& lf) {
  LOGFONTW wide = {};
  wide.lfHeight = lf.lfHeight;
  wide.lfWeight = lf.lfWeight;
  wide.lfItalic = lf.lfItalic;
  wide.lfUnderline = lf.lfUnderline;
  wide.lfStrikeOut = lf.lfStrikeOut;
  wide.lfCharSet = lf.lfCharSet;
  MultiByteToWideChar(CP_ACP, 0, lf.lfFaceName, -1, wide.lfFaceName, LF_FACESIZE);
  wide.lfFaceName[LF_FACESIZE - 1] = L'\0';
  return ui::FontSpec::FromLogFont(wide);
}

// Bit n of the set stands for button n. Example: a set of 0b101 holds buttons 0 and 2, Yes and OK.
bool HasButton(TDialogButtons set, int button) { return (set >> button) & 1u; }

// Returns movable global memory holding a copy of the bytes. It gives null when allocation or
// locking fails, and frees the block in the second case.
HGLOBAL CopyToGlobal(const void* data, size_t bytes) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return nullptr;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return nullptr;
  }
  memcpy(target, data, bytes);
  GlobalUnlock(memory);
  return memory;
}

void PutOnClipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  // The size includes the terminating NUL. Once SetClipboardData succeeds the memory is the
  // system's; only on failure is it freed here.
  if (HGLOBAL wide = CopyToGlobal(text.c_str(), (text.size() + 1) * sizeof(wchar_t))) {
    if (!SetClipboardData(CF_UNICODETEXT, wide)) GlobalFree(wide);
  }
  // The same text goes in a second time, in the ANSI code page, as CF_TEXT. If that conversion
  // fails, an empty string is placed.
  const std::string ansi = Narrow(text);
  if (HGLOBAL narrow = CopyToGlobal(ansi.c_str(), ansi.size() + 1)) {
    if (!SetClipboardData(CF_TEXT, narrow)) GlobalFree(narrow);
  }
  CloseClipboard();
}

}  // namespace

// Uses the system's message font; when the query fails, the form keeps its own default font.
TTntMessageForm::TTntMessageForm(HWND owner) : ui::Form(owner) {
  NONCLIENTMETRICSA metrics = {};
  metrics.cbSize = MetricsSizeThroughMessageFont;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, MetricsSizeThroughMessageFont, &metrics, 0))
    SetFont(FontSpecFromAnsi(metrics.lfMessageFont));
}

void TTntMessageForm::HandleDialogKeyDown(WORD& key, ui::ShiftState shift) {
  if (shift != ui::ssCtrl || key != 'C') return;
  MessageBeep(0);
  PutOnClipboard(Handle(), ComposeDialogText());
}

void TTntMessageForm::HandleHelpButtonClick() { ui::ShowHelpContext(HelpFile(), HelpContext()); }

// Example result: 27 dashes, the caption, dashes, the message, dashes, then each button caption
// followed by three spaces with every '&' removed, then dashes. Every line ends in CR LF.
std::wstring TTntMessageForm::ComposeDialogText() const {
  const std::wstring divider = std::wstring(27, L'-') + L"\r\n";
  std::wstring buttonTexts;
  for (ui::Component* component : Components())
    if (ui::PushButton* button = dynamic_cast<ui::PushButton*>(component)) buttonTexts += button->Caption() + L"   ";
  std::wstring withoutAmpersands;
  for (wchar_t c : buttonTexts)
    if (c != L'&') withoutAmpersands += c;
  const std::wstring message = Message ? Message->Caption() : std::wstring();
  return divider + Caption() + L"\r\n" + divider + message + L"\r\n" + divider + withoutAmpersands + L"\r\n" + divider;
}

// Width is the extent of the 52 letters A to Z and a to z divided by 52, truncated; an extent of
// 364 gives 7. Height is that text's line height.
AverageCharSize MeasureAverageCharSize(const ui::Canvas& canvas) {
  std::wstring letters;
  for (wchar_t c = L'A'; c <= L'Z'; ++c) letters += c;
  for (wchar_t c = L'a'; c <= L'z'; ++c) letters += c;
  const SIZE extent = canvas.TextExtent(letters);
  AverageCharSize size;
  size.width = extent.cx / 52;
  size.height = extent.cy;
  return size;
}

std::wstring GetMessageCaption(TDialogKind kind) {
  switch (kind) {
    case dkWarning:
      return GetLangString(1313);
    case dkError:
      return GetLangString(1157);
    case dkInformation:
      return GetLangString(1158);
    case dkConfirmation:
      return GetLangString(1314);
    case dkCustom:
      return std::wstring();
  }
  // Reached only for a value outside the five kinds. BuildMessageDialog calls this function just
  // to get that throw.
  throw ETntInternalError("Unexpected MsgType in GetMessageCaption.");
}

std::wstring GetButtonCaption(TDialogButton button) {
  if (static_cast<unsigned>(button) >= DialogButtonCount)
    throw ETntInternalError("Unexpected MsgDlgBtn in GetButtonCaption.");
  return GetLangString(ButtonCaptionIds[button]);
}

std::unique_ptr<TTntMessageForm> BuildMessageDialog(const std::wstring& msg, TDialogKind kind,
                                                    TDialogButtons buttons) {
  // Out-of-range kinds and buttons fail before anything is shown.
  if (static_cast<unsigned>(kind) > dkCustom) GetMessageCaption(kind);
  std::vector<TDialogButton> present;
  // Scans all 16 bits of the set. A bit at or past DialogButtonCount makes GetButtonCaption throw
  // before any form exists. present keeps index order, which is the order in which layout.buttons
  // are assigned.
  for (int b = 0; b < 16; ++b) {
    if (!HasButton(buttons, b)) continue;
    if (b >= DialogButtonCount) GetButtonCaption(static_cast<TDialogButton>(b));
    present.push_back(static_cast<TDialogButton>(b));
  }

  std::unique_ptr<TTntMessageForm> form(new TTntMessageForm(ApplicationWindow()));
  const bool rtl = false;  // the application reads left to right
  form->SetRightToLeft(rtl);
  form->SetBorderStyle(ui::BorderStyle::Dialog);
  form->SetKeyPreview(true);
  TTntMessageForm* self = form.get();
  form->OnKeyDown = [self](WORD& key, ui::ShiftState shift) { self->HandleDialogKeyDown(key, shift); };

  std::vector<std::wstring> captions;
  std::vector<int> captionWidths;
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  // The message wraps at half the screen width. The measured rectangle's right and bottom then
  // give the width and height the text needs.
  RECT textRect = {0, 0, screenWidth / 2, 0};
  AverageCharSize charSize;
  {
    const ui::Canvas canvas = form->GetCanvas();
    charSize = MeasureAverageCharSize(canvas);
    const UINT rtlFlag = rtl ? DT_RTLREADING : 0;
    for (TDialogButton b : present) {
      captions.push_back(GetButtonCaption(b));
      // Captions are measured on one line without DT_NOPREFIX, so an access-key '&' adds nothing
      // to the width.
      const RECT r = canvas.MeasureText(captions.back(), -1, RECT{0, 0, 0, 0}, DT_SINGLELINE | DT_LEFT | rtlFlag);
      captionWidths.push_back(r.right - r.left);
    }
    // The label shows the text as given ('&' included), so it is measured so.
    textRect = canvas.MeasureText(msg, static_cast<int>(msg.size()) + 1, textRect,
                                  DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | rtlFlag);
  }
  const ui::DialogMetrics metrics = ui::ComputeDialogMetrics(charSize.width, charSize.height, captionWidths);
  // Safe to index here, since a kind past dkCustom has already thrown at the top.
  const int icon = DialogKindIcons[kind];
  // The system's message font already follows the dpi; the icon is
  // scaled to match it.
  const ui::DialogLayout layout =
      ui::LayoutDialog(metrics, textRect.right, textRect.bottom, icon != 0, static_cast<int>(present.size()), rtl,
                       ui::ScaleToDpi(ui::DesignIconSize, form->Dpi()));

  form->SetClientSize(layout.clientWidth, layout.clientHeight);
  form->SetBounds(ui::CenteredOffset(GetSystemMetrics(SM_CXSCREEN), form->Width()),
                  ui::CenteredOffset(GetSystemMetrics(SM_CYSCREEN), form->Height()), form->Width(), form->Height());
  // A custom dialog takes the application's title; the other kinds take their kind's language
  // text.
  form->SetCaption(kind == dkCustom ? std::wstring(ApplicationTitleW()) : GetMessageCaption(kind));

  if (icon != 0) {
    ui::Image* image = form->Add<ui::Image>();
    image->SetName("Image");
    image->SetIcon(LoadIconW(nullptr, MAKEINTRESOURCEW(icon)));
    image->SetBounds(layout.icon.left, layout.icon.top, layout.icon.width, layout.icon.height);
  }

  ui::Label* label = form->Add<ui::Label>();
  label->SetName("Message");
  form->Message = label;
  label->SetWordWrap(true);
  label->SetCaption(msg);
  label->SetRightToLeft(form->RightToLeft());
  label->SetBounds(layout.label.left, layout.label.top, layout.label.width, layout.label.height);

  // Default is OK, else Yes, else Retry; cancel is Cancel, else No, else OK. Example: Yes+No gives
  // default Yes and cancel No. Abort+Retry+Ignore gives default Retry and no cancel button, since
  // OK is absent.
  const TDialogButton defaultButton =
      HasButton(buttons, dbOK) ? dbOK : (HasButton(buttons, dbYes) ? dbYes : dbRetry);
  const TDialogButton cancelButton =
      HasButton(buttons, dbCancel) ? dbCancel : (HasButton(buttons, dbNo) ? dbNo : dbOK);

  for (size_t i = 0; i < present.size(); ++i) {
    const TDialogButton b = present[i];
    ui::PushButton* button = form->Add<ui::PushButton>();
    button->SetName(DialogButtonNames[b]);
    button->SetCaption(captions[i]);
    button->SetModalResult(DialogButtonResults[b]);
    button->SetDefault(b == defaultButton);
    button->SetCancel(b == cancelButton);
    const ui::LayoutRect& r = layout.buttons[i];
    button->SetBounds(r.left, r.top, r.width, r.height);
    // Only Help gets a click handler; the other buttons act only through their modal result.
    if (b == dbHelp) button->OnClick = [self] { self->HandleHelpButtonClick(); };
  }
  return form;
}

TModalResult ShowMessageDialogAtHelp(const std::wstring& msg, TDialogKind kind, TDialogButtons buttons,
                                     int32_t helpContext, int32_t x, int32_t y, const std::wstring& helpFile) {
  // Where nobody can answer, the dialog ends as a closed one does, before
  // any window of it exists.
  if (!MayShowWindow("dialog")) return mrCancel;
  // A throw for a bad kind or button reaches the caller before any help or position is set.
  std::unique_ptr<TTntMessageForm> form = BuildMessageDialog(msg, kind, buttons);
  form->SetHelpContext(helpContext);
  form->SetHelpFile(Narrow(helpFile));
  // A negative coordinate keeps the value placed in BuildMessageDialog. With both negative, the
  // form is also set to screen-center position.
  if (x >= 0) form->SetLeft(x);
  if (y >= 0) form->SetTop(y);
  if (x < 0 && y < 0) form->SetPosition(ui::FormPosition::ScreenCenter);
  return form->ShowModal();
}

TModalResult ShowMessageDialog(const std::wstring& msg, TDialogKind kind, TDialogButtons buttons,
                               int32_t helpContext) {
  return ShowMessageDialogAtHelp(msg, kind, buttons, helpContext, -1, -1, std::wstring());
}

TModalResult ShowMessageDialogAt(const std::wstring& msg, TDialogKind kind, TDialogButtons buttons,
                                 int32_t helpContext, int32_t x, int32_t y) {
  return ShowMessageDialogAtHelp(msg, kind, buttons, helpContext, x, y, std::wstring());
}

void ShowPlainMessageAt(const std::wstring& msg, int32_t x, int32_t y) {
  // A plain message is a custom-kind dialog: no icon, the application's title and a single OK
  // button.
  ShowMessageDialogAt(msg, dkCustom, ButtonBit(dbOK), 0, x, y);
}

void ShowPlainMessage(const std::wstring& msg) { ShowPlainMessageAt(msg, -1, -1); }

}  // namespace nmb
