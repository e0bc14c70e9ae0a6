// The wait form in this process, and the /stopmessenger action end to end
// against the stand-in service.
#include <windows.h>

#include <string>
#include <vector>

#include "localization/NMBUnicodeMisc.h"
#include "messenger/Wait.h"
#include "support/MessengerSupport.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

const char ProductKey[] = "Software\\Quorbel\\NimBrel";
const char QuestionTitle[] = "NMB question";
const char WaitCaption[] = "NMB stopping";
const COLORREF SkinClientColor = RGB(0xEE, 0xF2, 0xF8);  // the sample skin's

const char LanguageIni[] =
    "[LANG]\r\n"
    "1158=NMB question\r\n"
    "1173=OK\r\n"
    "1197=Yes\r\n"
    "1198=No\r\n"
    "1202=Turn off the Messenger service?\r\n"
    "1203=NMB failed\r\n"
    "1204=Please wait: stopping#13the service\r\n"
    "1208=NMB stopping\r\n";

// An install folder with language.ini and, if asked, the sample skin, made
// the program's install folder through "id".
class InstallFolderTest : public RegistryTest {
 protected:
  void Prepare(bool withSkin, const std::string& lang = "") {
    // Lets go of language.ini, so the folder can be made afresh.
    nmb::ResetLocalizationState();
    folder_ = ScratchDir("waitform");
    ASSERT_TRUE(WriteFileBytes(folder_ + "language.ini", LanguageIni));
    if (withSkin) CopyBuilt("NMB_Wait.skn", folder_);
    std::string id = folder_;
    id.pop_back();
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKey, "id", id));
    if (!lang.empty()) {
      ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKey, "lang", lang));
    }
    nmb::ResetLocalizationState();
  }
  void TearDown() override {
    nmb::ResetLocalizationState();
    nmb::SetFormErrorHandler(nullptr);
    RegistryTest::TearDown();
  }
  std::string folder_;
};

COLORREF PixelOf(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

// Pumps this thread's messages for a while, so the form paints.
void Pump(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  } while (GetTickCount() - start < ms);
}

}  // namespace

TEST_F(InstallFolderTest, WaitFormHasItsDesignedLayout) {
  Prepare(false);
  std::vector<std::string> errors;
  nmb::SetFormErrorHandler([&](const std::string& m) { errors.push_back(m); });
  nmb::TWaitForm form;
  EXPECT_EQ(errors.size(), 1u);

  EXPECT_EQ(form.ClientWidth(), 302);
  EXPECT_EQ(form.ClientHeight(), 166);
  EXPECT_EQ(GetWindowLongW(form.Handle(), GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU), 0);
  EXPECT_EQ(form.Caption(), L"Please Wait");
  EXPECT_TRUE(form.BackColor() == nmb::ui::Color::System(COLOR_MENU));
  EXPECT_EQ(form.GetFont().Name(), L"MS Sans Serif");
  EXPECT_EQ(form.GetFont().Height(), 11);

  ASSERT_EQ(form.Components().size(), 4u);
  const char* names[] = {"Label1", "spSDWait", "spDynamicSkinForm1", "Timer1"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(form.Components()[i]->Name(), names[i]);

  const nmb::ui::Label& label = *form.Label1;
  EXPECT_EQ(label.Left(), 20);
  EXPECT_EQ(label.Top(), 56);
  EXPECT_EQ(label.Width(), 265);
  EXPECT_EQ(label.Height(), 81);
  EXPECT_TRUE(label.WordWrap());
  EXPECT_TRUE(label.Transparent());
  EXPECT_FALSE(label.ParentFont());
  EXPECT_EQ(label.OwnFont().Name(), L"Arial");
  EXPECT_EQ(label.OwnFont().Height(), 13);
  EXPECT_EQ(label.OwnFont().Style(), static_cast<unsigned>(nmb::ui::fsBold));
  EXPECT_EQ(label.OwnFont().Charset(), ANSI_CHARSET);
  EXPECT_EQ(label.Caption(), L"Please wait while Nim-Brel turns off Messenger service...");

  const nmb::TspDynamicSkinForm& skin = *form.spDynamicSkinForm1;
  EXPECT_EQ(skin.SkinData, form.spSDWait);
  EXPECT_FALSE(skin.Sizeable);
  EXPECT_TRUE(skin.Draggable);
  EXPECT_EQ(skin.DefCaptionFont.Name(), L"Arial");
  EXPECT_EQ(skin.DefCaptionFont.Height(), 14);
  EXPECT_TRUE(skin.DefCaptionFont.TextColor() == nmb::ui::Color::System(COLOR_BTNTEXT));
  EXPECT_TRUE(skin.DefInActiveCaptionFont.TextColor() == nmb::ui::Color::System(COLOR_BTNSHADOW));

  EXPECT_EQ(form.Timer1->Interval(), 500u);
  EXPECT_TRUE(form.Timer1->Enabled());

  // Shown: the texts come from the language file, the form is centred.
  form.Show();
  EXPECT_EQ(form.Caption(), L"NMB stopping");
  EXPECT_EQ(form.Label1->Caption(), L"Please wait: stopping\r\nthe service");
  EXPECT_EQ(form.Left(), (GetSystemMetrics(SM_CXSCREEN) - 302) / 2);
  EXPECT_EQ(form.Top(), (GetSystemMetrics(SM_CYSCREEN) - 166) / 2);
}

TEST_F(InstallFolderTest, SkinnedFormDrawsFromTheSkinAndTakesTheLanguageFont) {
  Prepare(true, "zh");
  std::vector<std::string> errors;
  nmb::SetFormErrorHandler([&](const std::string& m) { errors.push_back(m); });
  nmb::TWaitForm form;
  EXPECT_TRUE(errors.empty()) << errors.front();
  ASSERT_FALSE(form.spSDWait->Empty());
  // The language font reached the form, the label and the caption font.
  EXPECT_EQ(form.GetFont().Charset(), 134);
  EXPECT_EQ(form.Label1->OwnFont().Charset(), 134);
  EXPECT_EQ(form.spDynamicSkinForm1->DefCaptionFont.Charset(), 134);

  form.Show();
  Pump(300);
  EXPECT_EQ(PixelOf(form.Handle(), 150, 150), SkinClientColor);
  // Frame at the lower edge, caption bitmap at the top.
  EXPECT_EQ(PixelOf(form.Handle(), 150, 165), RGB(0x1F, 0x3F, 0x6F));
  EXPECT_NE(PixelOf(form.Handle(), 290, 20), SkinClientColor);
  // The caption bar drags the form.
  RECT r;
  GetWindowRect(form.Handle(), &r);
  EXPECT_EQ(SendMessageW(form.Handle(), WM_NCHITTEST, 0, MAKELPARAM(r.left + 290, r.top + 10)), HTCAPTION);
  EXPECT_EQ(SendMessageW(form.Handle(), WM_NCHITTEST, 0, MAKELPARAM(r.left + 150, r.top + 150)), HTCLIENT);
}

TEST_F(InstallFolderTest, UnreadableSkinLeavesTheDesignTimeLook) {
  // A missing file, and files cut short or damaged.
  std::string skin;
  {
    Prepare(true);
    skin = ReadFileBytes(folder_ + "NMB_Wait.skn");
    ASSERT_GT(skin.size(), 30u);
  }
  std::string damaged = skin;
  damaged[damaged.size() - 3] ^= 0x40;
  const struct {
    const char* what;
    bool present;
    std::string bytes;
  } cases[] = {
      {"missing", false, ""},
      {"empty", true, ""},
      {"truncated", true, skin.substr(0, skin.size() / 2)},
      {"damaged", true, damaged},
      {"not a skin", true, std::string(LanguageIni)},
  };
  for (const auto& c : cases) {
    Prepare(false, "zh");
    if (c.present) {
      ASSERT_TRUE(WriteFileBytes(folder_ + "NMB_Wait.skn", c.bytes));
    }
    std::vector<std::string> errors;
    nmb::SetFormErrorHandler([&](const std::string& m) { errors.push_back(m); });
    nmb::TWaitForm form;
    EXPECT_EQ(errors.size(), 1u) << c.what;
    EXPECT_TRUE(form.spSDWait->Empty()) << c.what;
    // The language font is skipped with the skin.
    EXPECT_EQ(form.GetFont().Name(), L"MS Sans Serif") << c.what;
    EXPECT_EQ(form.Label1->OwnFont().Charset(), ANSI_CHARSET) << c.what;
    form.Show();
    Pump(200);
    EXPECT_EQ(PixelOf(form.Handle(), 150, 150), GetSysColor(COLOR_MENU)) << c.what;
    EXPECT_EQ(PixelOf(form.Handle(), 290, 20), GetSysColor(COLOR_MENU)) << c.what;
    RECT r;
    GetWindowRect(form.Handle(), &r);
    EXPECT_EQ(SendMessageW(form.Handle(), WM_NCHITTEST, 0, MAKELPARAM(r.left + 290, r.top + 10)), HTCLIENT);
  }
}

namespace {

HWND FindVisible(const char* title) {
  HWND w = FindWindowA(nullptr, title);
  return w && IsWindowVisible(w) ? w : nullptr;
}

// Presses a button of one of our forms the way a click does: the form gets
// BN_CLICKED from the button's window.
bool ClickButton(HWND form, const char* caption) {
  struct Search {
    const char* caption;
    HWND found;
  } search = {caption, nullptr};
  EnumChildWindows(
      form,
      [](HWND child, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        char text[64] = {};
        GetWindowTextA(child, text, sizeof text);
        if (std::string(text) != s->caption) return TRUE;
        s->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (!search.found) return false;
  PostMessageA(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(search.found), BN_CLICKED),
               reinterpret_cast<LPARAM>(search.found));
  return true;
}

enum class Answer { None, Yes, No, CloseBox };

struct ActionRun {
  bool finished = false;
  double seconds = 0;
  bool questionSeen = false;
  bool waitFormSeen = false;
  RECT waitFormClient = {0, 0, 0, 0};
  COLORREF waitFormPixel = CLR_INVALID;  // client (150, 150), on the screen
  bool plainMessageSeen = false;         // answered with OK
  bool errorNumberSeen = false;          // answered with OK
};

// Runs NMBEnded.exe /stopmessenger from `folder`, answers the question and
// any message, and notes what it saw.
ActionRun RunStopMessenger(const std::string& folder, Answer answer) {
  ActionRun run;
  if (!FileExists(folder + "NMBEnded.exe")) CopyBuilt("NMBEnded.exe", folder);
  const DWORD start = GetTickCount();
  HANDLE process = StartProcess("\"" + folder + "NMBEnded.exe\" /stopmessenger");
  if (!process) {
    ADD_FAILURE() << "cannot start NMBEnded.exe";
    return run;
  }
  bool answered = false;
  DWORD waitFormSince = 0;
  while (!(run.finished = WaitForSingleObject(process, 20) == WAIT_OBJECT_0)) {
    if (GetTickCount() - start > 30000) break;
    if (HWND question = FindVisible(QuestionTitle)) {
      run.questionSeen = true;
      if (!answered && answer != Answer::None) {
        if (answer == Answer::CloseBox)
          PostMessageA(question, WM_CLOSE, 0, 0);
        else
          ClickButton(question, answer == Answer::Yes ? "Yes" : "No");
        answered = true;
      }
    }
    if (HWND wait = FindVisible(WaitCaption)) {
      if (!run.waitFormSeen) waitFormSince = GetTickCount();
      run.waitFormSeen = true;
      if (run.waitFormPixel == CLR_INVALID && GetTickCount() - waitFormSince > 300) {
        GetClientRect(wait, &run.waitFormClient);
        POINT p = {150, 150};
        ClientToScreen(wait, &p);
        HDC screen = GetDC(nullptr);
        run.waitFormPixel = GetPixel(screen, p.x, p.y);
        ReleaseDC(nullptr, screen);
      }
    }
    if (HWND message = FindVisible("Nim-Brel")) {
      char cls[64] = {};
      GetClassNameA(message, cls, sizeof cls);
      if (std::string(cls) == "#32770") {
        run.errorNumberSeen = true;
        PostMessageA(message, WM_COMMAND, IDOK, 0);
      } else if (ClickButton(message, "OK")) {
        run.plainMessageSeen = true;
      }
    }
  }
  run.seconds = (GetTickCount() - start) / 1000.0;
  if (!run.finished) TerminateProcess(process, 99);
  CloseHandle(process);
  return run;
}

}  // namespace

TEST_F(InstallFolderTest, StopMessengerAsksNothingWithoutARunningService) {
  Prepare(true);
  RemoveService("Messenger");
  ActionRun absent = RunStopMessenger(folder_, Answer::None);
  EXPECT_TRUE(absent.finished);
  EXPECT_FALSE(absent.questionSeen);
  StandInService stopped("", "Messenger", false);
  ASSERT_TRUE(stopped.ok());
  ActionRun idle = RunStopMessenger(folder_, Answer::None);
  EXPECT_TRUE(idle.finished);
  EXPECT_FALSE(idle.questionSeen);
  EXPECT_EQ(stopped.Facts().startType, static_cast<DWORD>(SERVICE_AUTO_START));
}

TEST_F(InstallFolderTest, StopMessengerNoOrCloseBoxLeavesTheServiceAlone) {
  Prepare(true);
  for (Answer answer : {Answer::No, Answer::CloseBox}) {
    StandInService service("--mode stop --stop-ms 300");
    ASSERT_TRUE(service.ok());
    const ActionRun run = RunStopMessenger(folder_, answer);
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.questionSeen);
    EXPECT_FALSE(run.waitFormSeen);
    const ServiceFacts facts = service.Facts();
    EXPECT_EQ(facts.state, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(facts.startType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(facts.displayName, "Messenger stand-in");
  }
}

TEST_F(InstallFolderTest, StopMessengerYesStopsAndSetsManualStart) {
  Prepare(true);
  StandInService service("--mode stop --stop-ms 1500 --hint 300");
  ASSERT_TRUE(service.ok());
  const ActionRun run = RunStopMessenger(folder_, Answer::Yes);
  EXPECT_TRUE(run.finished);
  EXPECT_TRUE(run.waitFormSeen);
  EXPECT_EQ(run.waitFormClient.right, 302);
  EXPECT_EQ(run.waitFormClient.bottom, 166);
  EXPECT_EQ(run.waitFormPixel, SkinClientColor);
  EXPECT_FALSE(run.plainMessageSeen);
  EXPECT_FALSE(run.errorNumberSeen);
  const ServiceFacts facts = service.Facts();
  EXPECT_EQ(facts.state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(facts.startType, static_cast<DWORD>(SERVICE_DEMAND_START));
  EXPECT_EQ(facts.displayName, "Messenger");
}

TEST_F(InstallFolderTest, StopMessengerReportsAFallingCheckPoint) {
  Prepare(true);
  StandInService service("--mode down --hint 400 --stop-ms 8000");
  ASSERT_TRUE(service.ok());
  const ActionRun run = RunStopMessenger(folder_, Answer::Yes);
  EXPECT_TRUE(run.finished);
  EXPECT_TRUE(run.waitFormSeen);
  EXPECT_TRUE(run.plainMessageSeen);
  EXPECT_FALSE(run.errorNumberSeen);
  EXPECT_LT(run.seconds, 8.0);  // did not wait for the service
  EXPECT_EQ(service.Facts().startType, static_cast<DWORD>(SERVICE_DEMAND_START));
}

TEST_F(InstallFolderTest, StopMessengerWithoutASkinStillStopsTheService) {
  Prepare(false);
  StandInService service("--mode stop --stop-ms 1500 --hint 300");
  ASSERT_TRUE(service.ok());
  const ActionRun run = RunStopMessenger(folder_, Answer::Yes);
  EXPECT_TRUE(run.finished);
  EXPECT_TRUE(run.waitFormSeen);
  EXPECT_EQ(run.waitFormPixel, GetSysColor(COLOR_MENU));
  EXPECT_FALSE(run.plainMessageSeen);
  EXPECT_EQ(service.Facts().state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(service.Facts().startType, static_cast<DWORD>(SERVICE_DEMAND_START));
}

TEST_F(InstallFolderTest, StopMessengerShowsTheErrorNumberOfAFailedReconfiguration) {
  Prepare(true);
  // Another service holds the display name "Messenger".
  StandInService holder("", "NMBTestNameHolder", false, "Messenger");
  StandInService service("--mode stop --stop-ms 500 --hint 200");
  ASSERT_TRUE(holder.ok() && service.ok());
  const ActionRun run = RunStopMessenger(folder_, Answer::Yes);
  EXPECT_TRUE(run.finished);
  EXPECT_TRUE(run.errorNumberSeen);
  // The service stopped, so no failure text follows the number.
  EXPECT_FALSE(run.plainMessageSeen);
  EXPECT_EQ(service.Facts().state, static_cast<DWORD>(SERVICE_STOPPED));
}
