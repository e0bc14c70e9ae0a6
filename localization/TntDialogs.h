// The localized message dialog: a Unicode dialog built at run time whose
// title and button captions come from the language texts.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "ui/Form.h"

namespace nmb {

enum TDialogKind : uint8_t {
  dkWarning = 0,
  dkError = 1,
  dkInformation = 2,
  dkConfirmation = 3,
  dkCustom = 4,
};

enum TDialogButton : uint8_t {
  dbYes = 0,
  dbNo = 1,
  dbOK = 2,
  dbCancel = 3,
  dbAbort = 4,
  dbRetry = 5,
  dbIgnore = 6,
  dbAll = 7,
  dbNoToAll = 8,
  dbYesToAll = 9,
  dbHelp = 10,
};

// Bit n set: button n is present.
using TDialogButtons = uint16_t;
constexpr TDialogButtons ButtonBit(TDialogButton b) { return static_cast<TDialogButtons>(1u << b); }
inline TDialogButtons Buttons(std::initializer_list<TDialogButton> list) {
  TDialogButtons set = 0;
  for (TDialogButton b : list) set = static_cast<TDialogButtons>(set | ButtonBit(b));
  return set;
}
constexpr int DialogButtonCount = 11;

using TModalResult = int32_t;
// What a pressed button ends the dialog with; mrNone leaves it open.
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = ui::ModalResultCancel;  // also any end without a button
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

extern const char* const DialogButtonNames[DialogButtonCount];
extern const TModalResult DialogButtonResults[DialogButtonCount];
// Stock icon id per kind; 0 for a kind without an icon.
extern const int DialogKindIcons[5];

class ETntInternalError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class TTntMessageForm : public ui::Form {
 public:
  explicit TTntMessageForm(HWND owner);

  ui::Label* Message = nullptr;

  void HandleDialogKeyDown(WORD& key, ui::ShiftState shift);
  void HandleHelpButtonClick();
  std::wstring ComposeDialogText() const;
};

struct AverageCharSize {
  int width = 0;
  int height = 0;
};
AverageCharSize MeasureAverageCharSize(const ui::Canvas& canvas);

std::wstring GetMessageCaption(TDialogKind kind);
std::wstring GetButtonCaption(TDialogButton button);

std::unique_ptr<TTntMessageForm> BuildMessageDialog(const std::wstring& msg, TDialogKind kind,
                                                    TDialogButtons buttons);

TModalResult ShowMessageDialog(const std::wstring& msg, TDialogKind kind, TDialogButtons buttons,
                               int32_t helpContext);
TModalResult ShowMessageDialogAt(const std::wstring& msg, TDialogKind kind, TDialogButtons buttons,
                                 int32_t helpContext, int32_t x, int32_t y);
TModalResult ShowMessageDialogAtHelp(const std::wstring& msg, TDialogKind kind, TDialogButtons buttons,
                                     int32_t helpContext, int32_t x, int32_t y, const std::wstring& helpFile);
void ShowPlainMessage(const std::wstring& msg);
void ShowPlainMessageAt(const std::wstring& msg, int32_t x, int32_t y);

}  // namespace nmb
