// The localized message dialog, shown for real and driven from a helper
// thread with the messages a user's keys and clicks make.
#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>
#include <functional>
#include <string>
#include <thread>

#include "localization/NMBUnicodeMisc.h"
#include "localization/TntDialogs.h"
#include "support/TestSupport.h"

using namespace nmb;
using namespace nmbtest;

namespace {

// Per-user key of the program. SetUp sets its "id" value to the scratch folder that holds
// language.ini, and the captions these tests expect come from that file.
const char ProductKey[] = "Software\\Quorbel\\NimBrel";

// UTF-8 captions with letters outside ASCII, so both clipboard forms show
// the conversion.
const char TestLanguageIni[] =
    "[LANG]\r\n"
    "1003=&Help\r\n"
    "1157=Error title\r\n"
    "1158=Inf\xC3\xB6 title\r\n"
    "1173=O&K\r\n"
    "1197=&Yes\r\n"
    "1198=&N\xC3\xB6\r\n"
    "1207=Cancel\r\n"
    "1313=Warning title\r\n"
    "1314=Confirm title\r\n"
    "1315=&Abort\r\n"
    "1316=&Retry\r\n"
    "1317=&Ignore\r\n"
    "1318=&All\r\n"
    "1319=N&o to All\r\n"
    "1320=Yes to &All\r\n";

// Each test starts and ends with none of the program's registry keys, because the base class
// cleans them. Each test also gets a fresh localization state, its own scratch folder and the test
// language file.
class DialogTest : public RegistryTest {
 protected:
  // The order matters. Registry cleaning runs first, so the "id" value written below survives. The
  // localization state is reset before the new file is written, so captions cached by an earlier
  // test are not reused.
  void SetUp() override {
    RegistryTest::SetUp();
    ResetLocalizationState();
    dir_ = ScratchDir("dialog");
    // ScratchDir returns the folder with a trailing backslash, so the value stored here is the
    // same path without it.
    RegSetString(HKEY_CURRENT_USER, ProductKey, "id", dir_.substr(0, dir_.size() - 1));
    ASSERT_TRUE(WriteFileBytes(dir_ + "language.ini", TestLanguageIni));
  }
  // Localization is reset before the folder is removed, and the registry is cleaned last, undoing
  // SetUp in reverse order.
  void TearDown() override {
    ResetLocalizationState();
    RemoveTree(dir_);
    RegistryTest::TearDown();
  }
  // Scratch folder with a trailing backslash; language.ini lives directly inside it.
  std::string dir_;
};

// The visible dialog of this process, waited for.
HWND WaitForDialog() {
  // Found is cleared on every pass, so a window seen in an earlier pass that has since gone is not
  // returned. The result is null when WaitFor's default time runs out.
  HWND found = nullptr;
  WaitFor([&] {
    found = nullptr;
    HWND w = nullptr;
    // Walks all top-level windows of the dialog's class. Only a visible one owned by this process
    // counts, so dialogs of other programs are skipped.
    while ((w = FindWindowExW(nullptr, w, L"NMBUnicodeForm", nullptr)) != nullptr) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid == GetCurrentProcessId() && IsWindowVisible(w)) {
        found = w;
        return true;
      }
    }
    return false;
  });
  return found;
}

// Runs `drive` on a helper thread once the dialog shows, while this thread
// runs `show`; the helper closes the dialog if `drive` left it open.
TModalResult Drive(const std::function<TModalResult()>& show, const std::function<void(HWND)>& drive) {
  // The lambdas capture by reference. This is safe only because join below runs before Drive
  // returns. If no dialog appears in time, the helper ends without driving and show is left to end
  // on its own.
  std::thread helper([&] {
    HWND dialog = WaitForDialog();
    if (!dialog) return;
    drive(dialog);
    // Never leave a test hanging on a dialog the steps did not end.
    if (!WaitFor([&] { return !IsWindowVisible(dialog); }, 3000)) PostMessageW(dialog, WM_CLOSE, 0, 0);
  });
  // The modal loop runs on this thread, which creates the dialog. The helper only posts or sends
  // messages to it from outside.
  const TModalResult result = show();
  helper.join();
  return result;
}

// Reads the focus of the dialog's thread. GetFocus on the helper thread would report only that
// thread's own focus. Falls back to the dialog itself when no control has the focus.
HWND FocusOf(HWND dialog) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
  return info.hwndFocus ? info.hwndFocus : dialog;
}

// Posted rather than sent, so the keys pass through the dialog's own message loop as real input
// does. The key-down lParam has repeat count 1. The key-up lParam 0xC0000001 adds the
// previous-state and transition bits of a release.
void PressKey(HWND dialog, WORD key) {
  HWND target = FocusOf(dialog);
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

// Holds the modifiers down in the dialog thread's key state while a key
// goes to it, as the keyboard would.
void PressWithModifiers(HWND dialog, WORD key, std::initializer_list<WORD> modifiers) {
  // Attaching the two threads' input makes them share one key state. Without it, SetKeyboardState
  // on the helper would not be seen by GetKeyState in the dialog thread.
  const DWORD target = GetWindowThreadProcessId(dialog, nullptr);
  AttachThreadInput(GetCurrentThreadId(), target, TRUE);
  BYTE state[256] = {};
  // The current state is read first, so keys other than the modifiers keep their state. The 0x80
  // bit marks a key as down.
  GetKeyboardState(state);
  for (WORD m : modifiers) state[m] = 0x80;
  SetKeyboardState(state);
  PressKey(dialog, key);
  // Gives the dialog thread time to handle the posted key while the modifiers still read as down.
  Sleep(300);
  for (WORD m : modifiers) state[m] = 0;
  SetKeyboardState(state);
  AttachThreadInput(GetCurrentThreadId(), target, FALSE);
}

// Returns "<no clipboard>" when the clipboard cannot be opened, and an empty string when it holds
// no Unicode text. The text is copied out before the handle is unlocked.
std::wstring ClipboardUnicode() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"<no clipboard>";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return text;
}

// Reads CF_TEXT. When only Unicode text was placed, the system converts it with the ANSI code
// page, which is why the Ctrl+C test checks that page.
std::string ClipboardAnsi() {
  std::string text;
  if (!OpenClipboard(nullptr)) return "<no clipboard>";
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    text = static_cast<const char*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return text;
}

// Puts "mark" on the clipboard and waits until it stays there. Wine's
// clipboard manager may empty the clipboard once more, a moment later, after
// another program's change (it re-reads the X selection): set it again then.
void PutMarkOnClipboard() {
  // Tries up to five times. A failed OpenClipboard moves on at once, without the half-second wait.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (!OpenClipboard(nullptr)) continue;
    EmptyClipboard();
    // sizeof L"mark" is 10 bytes on Windows: five 2-byte characters, including the terminator.
    HGLOBAL mark = GlobalAlloc(GMEM_MOVEABLE, sizeof L"mark");
    memcpy(GlobalLock(mark), L"mark", sizeof L"mark");
    GlobalUnlock(mark);
    SetClipboardData(CF_UNICODETEXT, mark);
    CloseClipboard();
    // If the sequence number is unchanged after 500 ms, nothing has replaced the mark and it is
    // taken as settled.
    const DWORD sequence = GetClipboardSequenceNumber();
    Sleep(500);
    if (GetClipboardSequenceNumber() == sequence) return;
  }
}

void ClearClipboard() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

}  // namespace


// 27 dashes and CRLF. This separator opens and closes every section of the copied dialog text.
const std::wstring Divider = L"---------------------------\r\n";

// The copied text has four sections between dividers: title, message, and the button captions. The
// captions have their '&' removed and are each followed by three spaces. Esc on Yes/No gives 7,
// the same result as clicking No in the button-set test.
TEST_F(DialogTest, CtrlCCopiesTheComposedTextAsUnicodeAndAnsi) {
  ClearClipboard();
  const TModalResult result =
      Drive([&] { return ShowMessageDialog(L"Stop\r\nnow \u306F?", dkInformation, Buttons({dbYes, dbNo}), 0); },
            [&](HWND dialog) {
              PressWithModifiers(dialog, 'C', {VK_CONTROL});
              PressKey(dialog, VK_ESCAPE);
            });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(ClipboardUnicode(),
            Divider + L"Inf\u00F6 title\r\n" + Divider + L"Stop\r\nnow \u306F?\r\n" + Divider + L"Yes   N\u00F6   \r\n" + Divider);
  ASSERT_EQ(GetACP(), 1252u) << "the ANSI bytes below are those of code page 1252";
  const std::string divider = "---------------------------\r\n";
  EXPECT_EQ(ClipboardAnsi(), divider + "Inf\xF6 title\r\n" + divider + "Stop\r\nnow ??\r\n" + divider +
                                 "Yes   N\xF6   \r\n" + divider);
}

// Each case puts a mark on the clipboard first. Any copy would replace it, so the mark surviving
// shows that the key combination copied nothing.
TEST_F(DialogTest, OnlyExactlyCtrlCCopies) {
  struct Case {
    const char* name;
    std::vector<WORD> modifiers;
    WORD key;
  } cases[] = {
      {"Ctrl+Shift+C", {VK_CONTROL, VK_SHIFT}, 'C'},
      {"Ctrl+Alt+C", {VK_CONTROL, VK_MENU}, 'C'},
      {"C alone", {}, 'C'},
      {"Ctrl+X", {VK_CONTROL}, 'X'},
  };
  for (const Case& c : cases) {
    PutMarkOnClipboard();
    Drive([&] { return ShowMessageDialog(L"Question", dkConfirmation, Buttons({dbYes, dbNo}), 0); },
          [&](HWND dialog) {
            const DWORD target = GetWindowThreadProcessId(dialog, nullptr);
            AttachThreadInput(GetCurrentThreadId(), target, TRUE);
            BYTE state[256] = {};
            // The state starts all zero here, not read from the thread, so only the case's
            // modifiers read as down.
            for (WORD m : c.modifiers) state[m] = 0x80;
            SetKeyboardState(state);
            PressKey(dialog, c.key);
            Sleep(300);
            memset(state, 0, sizeof state);
            SetKeyboardState(state);
            AttachThreadInput(GetCurrentThreadId(), target, FALSE);
            PressKey(dialog, VK_ESCAPE);
          });
    // Only the first four characters are compared, as the mark is all that matters.
    EXPECT_EQ(ClipboardUnicode().substr(0, 4), L"mark") << c.name;
  }
}

// The expected numbers match across cases: 2 is what Esc gives with OK/Cancel, and 1 is what Enter
// on OK gives. The close box and Esc are checked separately, since some button sets ignore Esc.
TEST_F(DialogTest, EnterEscAndCloseBoxPerButtonSet) {
  enum Step { Enter, Esc, CloseBox, ClickSecond };
  struct Case {
    const char* name;
    TDialogButtons buttons;
    std::vector<Step> steps;
    TModalResult expected;
  } cases[] = {
      {"yes/no enter", Buttons({dbYes, dbNo}), {Enter}, 6},
      {"yes/no esc", Buttons({dbYes, dbNo}), {Esc}, 7},
      {"yes/no close box", Buttons({dbYes, dbNo}), {CloseBox}, 2},
      {"yes/no click No", Buttons({dbYes, dbNo}), {ClickSecond}, 7},
      {"abort/retry/ignore enter", Buttons({dbAbort, dbRetry, dbIgnore}), {Enter}, 4},
      {"abort/retry/ignore esc does nothing", Buttons({dbAbort, dbRetry, dbIgnore}), {Esc, CloseBox}, 2},
      {"ok enter", Buttons({dbOK}), {Enter}, 1},
      {"ok esc", Buttons({dbOK}), {Esc}, 1},
      {"ok/cancel esc", Buttons({dbOK, dbCancel}), {Esc}, 2},
      {"no buttons: keys do nothing", 0, {Enter, Esc, CloseBox}, 2},
      {"help does not end the dialog", Buttons({dbOK, dbHelp}), {ClickSecond, Esc}, 1},
  };
  for (const Case& c : cases) {
    // Starts true, and only steps before the last can clear it. The last step's effect is judged
    // by the result alone.
    bool stayedOpen = true;
    const TModalResult result = Drive(
        [&] { return ShowMessageDialog(L"Message", dkWarning, c.buttons, 0); },
        [&](HWND dialog) {
          for (size_t i = 0; i < c.steps.size(); ++i) {
            switch (c.steps[i]) {
              case Enter:
                PressKey(dialog, VK_RETURN);
                break;
              case Esc:
                PressKey(dialog, VK_ESCAPE);
                break;
              case CloseBox:
                // The message the title bar's close box produces, posted so the dialog handles it
                // in its own loop.
                PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
              case ClickSecond: {
                // Child windows are found in z-order. The second BUTTON child is the second button
                // of the set, e.g. No in Yes/No or Help in OK/Help.
                HWND first = FindWindowExW(dialog, nullptr, L"BUTTON", nullptr);
                PostMessageW(FindWindowExW(dialog, first, L"BUTTON", nullptr), BM_CLICK, 0, 0);
                break;
              }
            }
            // Every step but the last must leave the dialog open.
            if (i + 1 < c.steps.size()) {
              // Lets the dialog thread handle the step before its visibility is checked.
              Sleep(300);
              stayedOpen = stayedOpen && IsWindowVisible(dialog);
            }
          }
        });
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_TRUE(stayedOpen) << c.name;
  }
}

// The form is built without being shown. Names are concatenated, so a second default or cancel
// button would appear as joined names and fail the comparison.
TEST_F(DialogTest, BuildNamesCaptionsDefaultAndCancelButtons) {
  struct Case {
    TDialogButtons buttons;
    const char* defaultName;
    const char* cancelName;
  } cases[] = {
      {Buttons({dbYes, dbNo}), "Yes", "No"},
      {Buttons({dbAbort, dbRetry, dbIgnore}), "Retry", ""},
      {Buttons({dbOK}), "OK", "OK"},
      {Buttons({dbYes, dbNo, dbCancel}), "Yes", "Cancel"},
      {Buttons({dbOK, dbCancel, dbYes}), "OK", "Cancel"},
      {Buttons({dbAll, dbYesToAll}), "", ""},
      {0, "", ""},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TTntMessageForm> form = BuildMessageDialog(L"Text", dkError, c.buttons);
    std::string defaults, cancels;
    for (ui::Control* control : form->Controls()) {
      ui::PushButton* b = dynamic_cast<ui::PushButton*>(control);
      if (!b) continue;
      if (b->Default()) defaults += b->Name();
      if (b->Cancel()) cancels += b->Name();
    }
    EXPECT_EQ(defaults, c.defaultName) << c.buttons;
    EXPECT_EQ(cancels, c.cancelName) << c.buttons;
  }

  // Every button in button order, after the image and the label.
  std::unique_ptr<TTntMessageForm> form = BuildMessageDialog(L"Text", dkError, 0x7FF);
  // 0x7FF sets the eleven low bits, one per button. The thirteen components are the image, the
  // label and eleven buttons, in that order.
  const auto& components = form->Components();
  ASSERT_EQ(components.size(), 13u);
  EXPECT_EQ(components[0]->Name(), "Image");
  EXPECT_EQ(components[1]->Name(), "Message");
  EXPECT_EQ(form->Message, components[1]);
  const wchar_t* captions[] = {L"&Yes",   L"&N\u00F6", L"O&K",      L"Cancel",      L"&Abort", L"&Retry",
                               L"&Ignore", L"&All",     L"N&o to All", L"Yes to &All", L"&Help"};
  for (int b = 0; b < DialogButtonCount; ++b) {
    ui::PushButton* button = dynamic_cast<ui::PushButton*>(components[2 + b]);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Name(), DialogButtonNames[b]);
    EXPECT_EQ(button->Caption(), captions[b]);
    EXPECT_EQ(button->ModalResult(), DialogButtonResults[b]);
    // Every button takes the width of the first one.
    EXPECT_EQ(button->Width(), dynamic_cast<ui::PushButton*>(components[2])->Width());
  }
  EXPECT_EQ(form->Caption(), L"Error title");
}

// The custom kind has no caption of its own and no image. Its window still shows a fixed title,
// which GetMessageCaption does not return.
TEST_F(DialogTest, KindsGiveTitleAndIcon) {
  struct Case {
    TDialogKind kind;
    const wchar_t* title;
    bool icon;
  } cases[] = {
      {dkWarning, L"Warning title", true}, {dkError, L"Error title", true},
      {dkInformation, L"Inf\u00F6 title", true}, {dkConfirmation, L"Confirm title", true},
      {dkCustom, L"Nim-Brel", false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TTntMessageForm> form = BuildMessageDialog(L"Text", c.kind, Buttons({dbOK}));
    EXPECT_EQ(form->Caption(), c.title);
    wchar_t shown[64] = {};
    GetWindowTextW(form->Handle(), shown, 64);
    EXPECT_EQ(std::wstring(shown), c.title);
    EXPECT_EQ(form->FindComponent("Image") != nullptr, c.icon) << c.kind;
    // The label's top equals the vertical margin. With an icon, the label starts to the right of
    // the 32-pixel image plus at least that margin.
    const int margin = form->Message->Top();  // VertMargin; HorzMargin is larger for usual fonts
    if (c.icon) {
      EXPECT_GT(form->Message->Left(), 32 + margin);
    } else {
      EXPECT_LT(form->Message->Left(), 32);
    }
  }
  EXPECT_EQ(GetMessageCaption(dkCustom), L"");
}

// The buttons sit below the 32-high text area. The client height ends one vertical margin below
// them. The form is centred: on a 1920-wide screen, a 300-wide form gets left 960 - 150 = 810.
TEST_F(DialogTest, LayoutFollowsMeasuredText) {
  // A one-line message with an icon: the text area is 32 high.
  std::unique_ptr<TTntMessageForm> small = BuildMessageDialog(L"Hi", dkInformation, Buttons({dbYes, dbNo}));
  ui::Control* yes = dynamic_cast<ui::Control*>(small->FindComponent("Yes"));
  ASSERT_NE(yes, nullptr);
  const int vertMargin = small->Message->Top();
  EXPECT_GT(yes->Top(), 32 + vertMargin);
  EXPECT_EQ(small->ClientHeight(), yes->Top() + yes->Height() + vertMargin);
  EXPECT_EQ(small->Left(), GetSystemMetrics(SM_CXSCREEN) / 2 - small->Width() / 2);

  // A long message wraps within half the screen.
  std::wstring longText;
  // 80 times "word " gives 400 characters. That is too long for one line within half the screen,
  // so the label must wrap and grow taller.
  for (int i = 0; i < 80; ++i) longText += L"word ";
  std::unique_ptr<TTntMessageForm> wide = BuildMessageDialog(longText, dkCustom, Buttons({dbOK}));
  EXPECT_LE(wide->Message->Width(), GetSystemMetrics(SM_CXSCREEN) / 2);
  EXPECT_GT(wide->Message->Height(), 3 * small->Message->Height() / 2);
  EXPECT_LE(wide->ClientWidth(), GetSystemMetrics(SM_CXSCREEN) / 2 + 2 * wide->Message->Left());
}

// The normal width is measured before the caption file is changed. ResetLocalizationState then
// drops the cached captions so the new file is read.
TEST_F(DialogTest, LongButtonCaptionWidensAllButtons) {
  std::unique_ptr<TTntMessageForm> normal = BuildMessageDialog(L"Text", dkWarning, Buttons({dbYes, dbNo}));
  const int standard = dynamic_cast<ui::Control*>(normal->FindComponent("No"))->Width();
  normal.reset();
  ResetLocalizationState();
  ASSERT_TRUE(WriteFileBytes(dir_ + "language.ini",
                             "[LANG]\r\n1197=Yes, and do it for every other one as well\r\n1198=No\r\n"));
  std::unique_ptr<TTntMessageForm> form = BuildMessageDialog(L"Text", dkWarning, Buttons({dbYes, dbNo}));
  ui::Control* yes = dynamic_cast<ui::Control*>(form->FindComponent("Yes"));
  ui::Control* no = dynamic_cast<ui::Control*>(form->FindComponent("No"));
  const RECT measured = form->GetCanvas().MeasureText(yes->Caption(), -1, RECT{0, 0, 0, 0}, DT_SINGLELINE);
  EXPECT_GT(yes->Width(), standard);
  // The widened width is the measured single-line caption width plus 8. The other button is given
  // that same width.
  EXPECT_EQ(yes->Width(), measured.right + 8);
  EXPECT_EQ(no->Width(), yes->Width());
}

// A coordinate of -1 leaves that axis centred. Here x is 100 and y is computed as screen height /
// 2 - dialog height / 2.
TEST_F(DialogTest, PositionGivenForOneAxisKeepsTheOtherCentred) {
  int left = -1, top = -1, height = 0;
  Drive([&] { return ShowMessageDialogAt(L"Placed", dkCustom, Buttons({dbOK}), 0, 100, -1); },
        [&](HWND dialog) {
          RECT r;
          GetWindowRect(dialog, &r);
          left = r.left;
          top = r.top;
          height = r.bottom - r.top;
          PressKey(dialog, VK_RETURN);
        });
  EXPECT_EQ(left, 100);
  EXPECT_EQ(top, GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2);
}

// The help handler only records its calls. It is cleared at the end so later tests do not call
// into this test's locals.
TEST_F(DialogTest, PlainMessageAndHelpRequest) {
  std::wstring title, message;
  int helpCalls = 0;
  std::string helpFile;
  int helpContext = 0;
  ui::SetHelpHandler([&](const std::string& file, int context) {
    ++helpCalls;
    helpFile = file;
    helpContext = context;
  });
  // ShowPlainMessage gives no result, so the lambda returns 0. The helper checks that the dialog
  // has no second BUTTON child.
  Drive([&] { ShowPlainMessage(L"Failed"); return 0; },
        [&](HWND dialog) {
          wchar_t text[64] = {};
          GetWindowTextW(dialog, text, 64);
          title = text;
          EXPECT_EQ(FindWindowExW(dialog, FindWindowExW(dialog, nullptr, L"BUTTON", nullptr), L"BUTTON", nullptr),
                    nullptr);
          PressKey(dialog, VK_ESCAPE);
        });
  EXPECT_EQ(title, L"Nim-Brel");

  const TModalResult result = Drive(
      [&] { return ShowMessageDialogAtHelp(L"Help?", dkConfirmation, Buttons({dbOK, dbHelp}), 77, -1, -1, L"nb.hlp"); },
      [&](HWND dialog) {
        HWND first = FindWindowExW(dialog, nullptr, L"BUTTON", nullptr);
        // SendMessageW blocks until the dialog thread has handled the click. This makes the help
        // call happen before Esc is posted. The final result of 1 shows that Help did not end the
        // dialog.
        SendMessageW(FindWindowExW(dialog, first, L"BUTTON", nullptr), BM_CLICK, 0, 0);
        PressKey(dialog, VK_ESCAPE);
      });
  ui::SetHelpHandler(nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(helpCalls, 1);
  EXPECT_EQ(helpFile, "nb.hlp");
  EXPECT_EQ(helpContext, 77);
}

// Out-of-range kinds and buttons throw ETntInternalError with a fixed text, both from the caption
// lookups and from building the form.
TEST_F(DialogTest, OutOfRangeKindOrButtonIsAnInternalError) {
  try {
    GetMessageCaption(static_cast<TDialogKind>(5));
    ADD_FAILURE() << "no error";
  } catch (const ETntInternalError& e) {
    EXPECT_STREQ(e.what(), "Unexpected MsgType in GetMessageCaption.");
  }
  try {
    GetButtonCaption(static_cast<TDialogButton>(11));
    ADD_FAILURE() << "no error";
  } catch (const ETntInternalError& e) {
    EXPECT_STREQ(e.what(), "Unexpected MsgDlgBtn in GetButtonCaption.");
  }
  EXPECT_THROW(BuildMessageDialog(L"x", static_cast<TDialogKind>(9), Buttons({dbOK})), ETntInternalError);
  EXPECT_THROW(BuildMessageDialog(L"x", dkCustom, static_cast<TDialogButtons>(1u << 12)), ETntInternalError);
}

// Captions missing from the file fall back to built-in English, one id at a time. In the second
// case, an empty 1198 gives "&No" and the absent title id gives "Warning".
TEST_F(DialogTest, CaptionsTheFileLacksAreTheBuiltInEnglish) {
  struct Case {
    const char* what;
    const char* ini;  // null: no language.ini at all
    const wchar_t *title, *yes, *no;
  } cases[] = {
      {"no language file", nullptr, L"Warning", L"&Yes", L"&No"},
      {"some ids missing or empty", "[LANG]\r\n1197=&Ja\r\n1198=\r\n", L"Warning", L"&Ja", L"&No"},
      {"every id given", TestLanguageIni, L"Warning title", L"&Yes", L"&N\u00F6"},
  };
  for (const Case& c : cases) {
    // Reset before each case, so captions read for the previous case are not reused. The file is
    // deleted first, so the no-file case finds none.
    ResetLocalizationState();
    DeleteFileA((dir_ + "language.ini").c_str());
    if (c.ini) {
      ASSERT_TRUE(WriteFileBytes(dir_ + "language.ini", c.ini));
    }
    std::unique_ptr<TTntMessageForm> form = BuildMessageDialog(L"Text", dkWarning, Buttons({dbYes, dbNo}));
    EXPECT_EQ(form->Caption(), c.title) << c.what;
    ui::PushButton* yes = dynamic_cast<ui::PushButton*>(form->FindComponent("Yes"));
    ui::PushButton* no = dynamic_cast<ui::PushButton*>(form->FindComponent("No"));
    ASSERT_TRUE(yes && no);
    EXPECT_EQ(yes->Caption(), c.yes) << c.what;
    EXPECT_EQ(no->Caption(), c.no) << c.what;
  }
  // Every kind has a title and every button a caption.
  ResetLocalizationState();
  DeleteFileA((dir_ + "language.ini").c_str());
  // With no language file, every kind still gets a non-empty title and every button a caption from
  // the built-in text.
  for (TDialogKind kind : {dkWarning, dkError, dkInformation, dkConfirmation})
    EXPECT_FALSE(GetMessageCaption(kind).empty()) << kind;
  for (int b = 0; b < DialogButtonCount; ++b)
    EXPECT_FALSE(GetButtonCaption(static_cast<TDialogButton>(b)).empty()) << DialogButtonNames[b];
}

namespace {

// Reads at most 255 characters of the window's text.
std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// Presses a letter as the keyboard does: WM_KEYDOWN, or with Alt held
// WM_SYSKEYDOWN; the dialog's loop makes the character of it.
void PressLetter(HWND dialog, WORD key, bool alt) {
  // Without Alt, a plain key press. With Alt, VK_MENU is held in the shared key state while the
  // system-key messages go to the focused control.
  if (!alt) {
    PressKey(dialog, key);
    return;
  }
  const DWORD target = GetWindowThreadProcessId(dialog, nullptr);
  AttachThreadInput(GetCurrentThreadId(), target, TRUE);
  BYTE state[256] = {};
  GetKeyboardState(state);
  state[VK_MENU] = 0x80;
  SetKeyboardState(state);
  HWND focus = FocusOf(dialog);
  // Bit 29 is the context code that the keyboard sets while Alt is down. The key-up also sets the
  // previous-state and transition bits.
  const LPARAM altDown = 1 | (1 << 29);
  PostMessageW(focus, WM_SYSKEYDOWN, key, altDown);
  PostMessageW(focus, WM_SYSKEYUP, key, altDown | 0xC0000000);
  Sleep(300);
  state[VK_MENU] = 0;
  SetKeyboardState(state);
  AttachThreadInput(GetCurrentThreadId(), target, FALSE);
}

}  // namespace

// An access key works with or without Alt. In the mrNone cases, only the dialog staying open is
// checked, because Esc then ends it.
TEST_F(DialogTest, AccessKeysPressTheirButtonWithOrWithoutAlt) {
  struct Case {
    const char* name;
    TDialogButtons buttons;
    WORD key;
    bool alt;
    TModalResult expected;  // mrNone: the key does nothing (Esc ends the dialog then)
  } cases[] = {
      {"Y", Buttons({dbYes, dbNo}), 'Y', false, mrYes},
      {"Alt+N", Buttons({dbYes, dbNo}), 'N', true, mrNo},
      {"R with three buttons", Buttons({dbAbort, dbRetry, dbIgnore}), 'R', false, mrRetry},
      {"Alt+I", Buttons({dbAbort, dbRetry, dbIgnore}), 'I', true, mrIgnore},
      {"letter in the middle of the caption", Buttons({dbYes, dbNoToAll}), 'O', false, mrNoToAll},
      {"Alt+K of O&K", Buttons({dbOK, dbCancel}), 'K', true, mrOk},
      {"a letter no button has", Buttons({dbYes, dbNo}), 'Q', false, mrNone},
      {"Alt and a letter no button has", Buttons({dbYes, dbNo}), 'Q', true, mrNone},
  };
  for (const Case& c : cases) {
    // Set only after the key has had 300 ms to act. Esc closes a dialog the key left open, so
    // Drive never waits on it.
    bool stayedOpen = false;
    const TModalResult result = Drive([&] { return ShowMessageDialog(L"Message", dkConfirmation, c.buttons, 0); },
                                      [&](HWND dialog) {
                                        PressLetter(dialog, c.key, c.alt);
                                        Sleep(300);
                                        stayedOpen = IsWindowVisible(dialog) != FALSE;
                                        if (stayedOpen) PressKey(dialog, VK_ESCAPE);
                                      });
    if (c.expected == mrNone) {
      EXPECT_TRUE(stayedOpen) << c.name;
    } else {
      EXPECT_EQ(result, c.expected) << c.name;
      EXPECT_FALSE(stayedOpen) << c.name;
    }
  }
}

// Tab cycles through the buttons only, skipping the image and label. From Yes, three Tabs give No,
// Cancel, then Yes again, and Shift+Tab goes back to Cancel.
TEST_F(DialogTest, TabAndShiftTabMoveBetweenTheButtonsOnly) {
  std::vector<std::wstring> focused;
  const TModalResult result = Drive(
      [&] { return ShowMessageDialog(L"Message", dkWarning, Buttons({dbYes, dbNo, dbCancel}), 0); },
      [&](HWND dialog) {
        // The default button takes the focus just after the dialog shows.
        WaitFor([&] { return FocusOf(dialog) != dialog; }, 3000);
        // The first entry is the default button, which the WaitFor above lets take the focus.
        focused.push_back(TextOf(FocusOf(dialog)));
        for (int i = 0; i < 3; ++i) {
          PressKey(dialog, VK_TAB);
          Sleep(200);
          focused.push_back(TextOf(FocusOf(dialog)));
        }
        PressWithModifiers(dialog, VK_TAB, {VK_SHIFT});
        focused.push_back(TextOf(FocusOf(dialog)));
        // Enter presses the button with the focus.
        PressKey(dialog, VK_RETURN);
      });
  const std::vector<std::wstring> expected = {L"&Yes", L"&N\u00F6", L"Cancel", L"&Yes", L"Cancel"};
  EXPECT_EQ(focused, expected);
  // Enter presses the focused button. After Shift+Tab that is Cancel, so the result is mrCancel
  // rather than the default's result.
  EXPECT_EQ(result, mrCancel);
}
