// The wait form in this process, and the /stopmessenger action end to end
// against the stand-in service.
#include <windows.h>
#include <winternl.h>

#include <cstdio>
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

const COLORREF SkinFrameColor = RGB(0x1F, 0x3F, 0x6F);
const int SkinCaptionHeight = 26;  // the sample skin's, at 96 dpi
const int SkinFrameWidth = 2;

// Access keys in the captions, letters beyond ASCII and line breaks in the
// texts, as a screen reader must read them back.
const char LanguageIni[] =
    "[LANG]\r\n"
    "1158=NMB question\r\n"
    "1173=O&K\r\n"
    "1197=&Yes\r\n"
    "1198=&No\r\n"
    "1202=Turn off the Messenger service?#13Gr\xC3\xBC\xC3\x9F & bye\r\n"
    "1203=NMB failed: \xE2\x80\x9CMessenger\xE2\x80\x9D#13still runs\r\n"
    "1204=Please wait: stopping#13the service\r\n"
    "1208=NMB stopping\r\n";
const wchar_t QuestionText[] = L"Turn off the Messenger service?\r\nGr\u00FC\u00DF & bye";
const wchar_t FailureText[] = L"NMB failed: \u201CMessenger\u201D\r\nstill runs";
const wchar_t WaitText[] = L"Please wait: stopping\r\nthe service";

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
  EXPECT_EQ(PixelOf(form.Handle(), 150, 165), SkinFrameColor);
  EXPECT_NE(PixelOf(form.Handle(), 290, 20), SkinClientColor);
  // The caption bar drags the form.
  RECT r;
  GetWindowRect(form.Handle(), &r);
  EXPECT_EQ(SendMessageW(form.Handle(), WM_NCHITTEST, 0, MAKELPARAM(r.left + 290, r.top + 10)), HTCAPTION);
  EXPECT_EQ(SendMessageW(form.Handle(), WM_NCHITTEST, 0, MAKELPARAM(r.left + 150, r.top + 150)), HTCLIENT);
}

TEST_F(InstallFolderTest, DpiChangeTakesTheSuggestedBoundsAndRescales) {
  Prepare(true, "zh");
  nmb::TWaitForm form;
  ASSERT_FALSE(form.spSDWait->Empty());
  form.Show();
  Pump(200);
  struct Case {
    int dpi;
    RECT suggested;  // as the system suggests it: the old size times the change
    SIZE client;
    RECT label;
    int formFont, labelFont, captionFont;
  } cases[] = {
      {192, {100, 50, 100 + 604, 50 + 332}, {604, 332}, {40, 112, 40 + 530, 112 + 162}, 22, 26, 28},
      {144, {90, 40, 90 + 453, 40 + 249}, {453, 249}, {30, 84, 30 + 398, 84 + 122}, 17, 20, 21},
      {96, {80, 30, 80 + 302, 30 + 166}, {302, 166}, {20, 56, 20 + 265, 56 + 81}, 11, 13, 14},
  };
  for (const Case& c : cases) {
    RECT suggested = c.suggested;
    SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi), reinterpret_cast<LPARAM>(&suggested));
    Pump(200);
    EXPECT_EQ(form.Dpi(), c.dpi);
    EXPECT_EQ(form.Left(), c.suggested.left) << c.dpi;
    EXPECT_EQ(form.Top(), c.suggested.top) << c.dpi;
    EXPECT_EQ(form.ClientWidth(), c.client.cx) << c.dpi;
    EXPECT_EQ(form.ClientHeight(), c.client.cy) << c.dpi;
    RECT label;
    GetWindowRect(form.Label1->Handle(), &label);
    MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&label), 2);
    EXPECT_TRUE(EqualRect(&label, &c.label)) << c.dpi << ": " << label.left << "," << label.top << " "
                                             << label.right - label.left << "x" << label.bottom - label.top;
    // Sizes change; the language font's name and character set stay.
    EXPECT_EQ(form.GetFont().Height(), c.formFont) << c.dpi;
    EXPECT_EQ(form.Label1->OwnFont().Height(), c.labelFont) << c.dpi;
    EXPECT_EQ(form.Label1->OwnFont().Charset(), 134) << c.dpi;
    EXPECT_EQ(form.spDynamicSkinForm1->DefCaptionFont.Height(), c.captionFont) << c.dpi;
    EXPECT_EQ(form.spDynamicSkinForm1->DefCaptionFont.Charset(), 134) << c.dpi;
    // The skin's caption bar and frame, in pixels of this dpi.
    const int caption = SkinCaptionHeight * c.dpi / 96;
    const int frame = SkinFrameWidth * c.dpi / 96;
    const int x = c.client.cx / 2;
    EXPECT_EQ(form.spDynamicSkinForm1->CaptionRect().bottom, caption) << c.dpi;
    EXPECT_NE(PixelOf(form.Handle(), x, caption - 2), SkinClientColor) << c.dpi;
    EXPECT_EQ(PixelOf(form.Handle(), x, caption + 1), SkinClientColor) << c.dpi;
    EXPECT_EQ(PixelOf(form.Handle(), x, c.client.cy - frame), SkinFrameColor) << c.dpi;
    EXPECT_EQ(PixelOf(form.Handle(), x, c.client.cy - frame - 1), SkinClientColor) << c.dpi;
  }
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

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// What a screen reader finds in a window of another process: its title,
// then the class and text of each child window in child order.
std::vector<std::wstring> ReadWindow(HWND window) {
  std::vector<std::wstring> read = {TextOf(window)};
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[64] = {};
    GetClassNameW(child, cls, 64);
    read.push_back(std::wstring(cls) + L": " + TextOf(child));
  }
  return read;
}

// Presses a button of one of our forms the way a click does: the form gets
// BN_CLICKED from the button's window. Captions compare without their '&'.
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
        std::string shown;
        for (const char* c = text; *c; ++c)
          if (*c != '&') shown += *c;
        if (shown != s->caption) return TRUE;
        s->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (!search.found) return false;
  PostMessageA(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(search.found), BN_CLICKED),
               reinterpret_cast<LPARAM>(search.found));
  return true;
}

// A letter typed into another program's window with the focus, with Alt
// held or not; its message loop makes the character of the key.
void TypeLetter(HWND window, WORD key, bool alt) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  HWND focus = info.hwndFocus ? info.hwndFocus : window;
  const LPARAM context = alt ? (1 << 29) : 0;
  PostMessageW(focus, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1 | context);
  PostMessageW(focus, alt ? WM_SYSKEYUP : WM_KEYUP, key, 1 | context | 0xC0000000);
}

// The screen under a window's client area.
struct ClientShot {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  COLORREF At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y) * width + x] : CLR_INVALID;
  }
};

ClientShot ShootClient(HWND window) {
  ClientShot shot;
  RECT client;
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  shot.width = client.right;
  shot.height = client.bottom;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = shot.width;
  info.bmiHeader.biHeight = -shot.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && shot.width > 0 && shot.height > 0) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const DWORD* p = static_cast<const DWORD*>(bits);
    for (int i = 0; i < shot.width * shot.height; ++i)
      shot.pixels.push_back(RGB((p[i] >> 16) & 0xFF, (p[i] >> 8) & 0xFF, p[i] & 0xFF));
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return shot;
}

// A window of this program's process with the given class, or null.
HWND FindProcessWindow(DWORD pid, const wchar_t* cls) {
  HWND w = nullptr;
  while ((w = FindWindowExW(nullptr, w, cls, nullptr)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid) return w;
  }
  return nullptr;
}

// The start of the system's record of a process (SYSTEM_PROCESS_INFORMATION).
struct ProcessRecord {
  ULONG nextEntryOffset;
  ULONG numberOfThreads;
  LARGE_INTEGER workingSetPrivateSize;
  ULONG hardFaultCount;
  ULONG numberOfThreadsHighWatermark;
  ULONGLONG cycleTime;
  LARGE_INTEGER createTime;
  LARGE_INTEGER userTime;
  LARGE_INTEGER kernelTime;
  UNICODE_STRING imageName;
  LONG basePriority;
  HANDLE uniqueProcessId;
};

// CPU seconds (user and kernel) of the running process with that id, or
// of the first one with that image name; -1 when there is none. Read from
// the system's process list: under Wine, GetProcessTimes of another
// process does not count its time.
double ProcessCpuSeconds(DWORD pid, const wchar_t* imageName = nullptr) {
  using QueryFunction = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  static const QueryFunction query = reinterpret_cast<QueryFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  const ULONG SystemProcessInformation = 5;
  std::vector<char> buffer(1 << 20);
  ULONG length = 0;
  if (!query || query(SystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &length) != 0)
    return -1;
  for (size_t at = 0;;) {
    const ProcessRecord* p = reinterpret_cast<const ProcessRecord*>(&buffer[at]);
    const bool byId = !imageName && reinterpret_cast<ULONG_PTR>(p->uniqueProcessId) == pid;
    const bool byName = imageName && p->imageName.Buffer &&
                        std::wstring(p->imageName.Buffer, p->imageName.Length / sizeof(wchar_t)) == imageName;
    if (byId || byName) return (p->userTime.QuadPart + p->kernelTime.QuadPart) / 1e7;
    if (!p->nextEntryOffset) return -1;
    at += p->nextEntryOffset;
  }
}

enum class Answer { None, Yes, No, CloseBox, KeyY, AltN };

struct RunOptions {
  Answer answer = Answer::None;
  // The titles the question and the wait form are found by.
  const char* questionTitle = QuestionTitle;
  const char* waitCaption = WaitCaption;
  // While the wait form shows: WM_NULL with a 1 s time-out every 100 ms.
  bool probeWaitForm = false;
  // Half a second into the wait form: close requests to it and to the
  // hidden application window, and a click on the form.
  bool tryToCloseWaitForm = false;
  // The CPU time of the program and of the service manager that answers
  // its queries.
  bool measureCpu = false;
};

struct ActionRun {
  bool finished = false;
  double seconds = 0;
  int questionShown = 0;  // times the question appeared
  bool waitFormSeen = false;
  RECT waitFormClient = {0, 0, 0, 0};
  RECT waitFormLabel = {0, 0, 0, 0};  // Label1's window, client coordinates
  COLORREF waitFormPixel = CLR_INVALID;  // client (150, 150), on the screen
  ClientShot waitFormShot;
  RECT questionClient = {0, 0, 0, 0};
  std::vector<std::wstring> questionRead, waitFormRead, plainMessageRead;  // see ReadWindow
  bool plainMessageSeen = false;         // answered with OK
  bool errorNumberSeen = false;          // answered with OK
  int probes = 0;
  int probeFailures = 0;
  std::vector<DWORD> probeFailuresAtMs;  // since the wait form showed
  bool waitFormStayedAfterCloseRequests = false;
  double programCpu = 0;         // seconds, as last seen while it ran
  double serviceManagerCpu = 0;  // seconds, during the run
};

// Runs NMBEnded.exe /stopmessenger from `folder`, answers the question and
// any message, and notes what it saw.
ActionRun RunStopMessenger(const std::string& folder, const RunOptions& options) {
  ActionRun run;
  if (!FileExists(folder + "NMBEnded.exe")) CopyBuilt("NMBEnded.exe", folder);
  const DWORD start = GetTickCount();
  HANDLE process = StartProcess("\"" + folder + "NMBEnded.exe\" /stopmessenger");
  if (!process) {
    ADD_FAILURE() << "cannot start NMBEnded.exe";
    return run;
  }
  const DWORD pid = GetProcessId(process);
  const double serviceManagerBefore = options.measureCpu ? ProcessCpuSeconds(0, L"services.exe") : 0;
  DWORD lastCpuSample = 0;
  bool answered = false;
  bool questionVisible = false;
  DWORD waitFormSince = 0;
  DWORD lastProbe = 0;
  DWORD closeRequestsAt = 0;
  while (!(run.finished = WaitForSingleObject(process, 20) == WAIT_OBJECT_0)) {
    if (GetTickCount() - start > 60000) break;
    if (options.measureCpu && GetTickCount() - lastCpuSample >= 50) {
      lastCpuSample = GetTickCount();
      const double cpu = ProcessCpuSeconds(pid);
      if (cpu >= 0) run.programCpu = cpu;
    }
    HWND question = FindVisible(options.questionTitle);
    if (question && !questionVisible) {
      ++run.questionShown;
      GetClientRect(question, &run.questionClient);
      run.questionRead = ReadWindow(question);
    }
    questionVisible = question != nullptr;
    if (question && !answered && options.answer != Answer::None) {
      switch (options.answer) {
        case Answer::CloseBox:
          PostMessageA(question, WM_CLOSE, 0, 0);
          break;
        case Answer::KeyY:
          TypeLetter(question, 'Y', false);
          break;
        case Answer::AltN:
          TypeLetter(question, 'N', true);
          break;
        default:
          ClickButton(question, options.answer == Answer::Yes ? "Yes" : "No");
          break;
      }
      answered = true;
    }
    if (HWND wait = FindVisible(options.waitCaption)) {
      if (!run.waitFormSeen) waitFormSince = GetTickCount();
      run.waitFormSeen = true;
      if (run.waitFormPixel == CLR_INVALID && GetTickCount() - waitFormSince > 300) {
        GetClientRect(wait, &run.waitFormClient);
        run.waitFormRead = ReadWindow(wait);
        if (HWND label = GetWindow(wait, GW_CHILD)) {
          GetWindowRect(label, &run.waitFormLabel);
          MapWindowPoints(nullptr, wait, reinterpret_cast<POINT*>(&run.waitFormLabel), 2);
        }
        run.waitFormShot = ShootClient(wait);
        run.waitFormPixel = run.waitFormShot.At(150, 150);
      }
      if (options.probeWaitForm && GetTickCount() - lastProbe >= 100) {
        lastProbe = GetTickCount();
        DWORD_PTR result = 0;
        ++run.probes;
        // Unanswered for the whole second; a form that the program closed
        // and destroyed meanwhile fails at once and does not count.
        if (!SendMessageTimeoutW(wait, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) &&
            GetTickCount() - lastProbe >= 900) {
          ++run.probeFailures;
          run.probeFailuresAtMs.push_back(lastProbe - waitFormSince);
        }
      }
      if (options.tryToCloseWaitForm && !closeRequestsAt && GetTickCount() - waitFormSince > 500) {
        closeRequestsAt = GetTickCount();
        PostMessageW(wait, WM_CLOSE, 0, 0);
        PostMessageW(wait, WM_SYSCOMMAND, SC_CLOSE, 0);
        PostMessageW(wait, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 100));
        PostMessageW(wait, WM_LBUTTONUP, 0, MAKELPARAM(150, 100));
        if (HWND application = FindProcessWindow(pid, L"NMBEndedApplication"))
          PostMessageW(application, WM_CLOSE, 0, 0);
      }
      if (closeRequestsAt && GetTickCount() - closeRequestsAt > 1000) run.waitFormStayedAfterCloseRequests = true;
    }
    if (HWND message = FindVisible("Nim-Brel")) {
      char cls[64] = {};
      GetClassNameA(message, cls, sizeof cls);
      if (std::string(cls) == "#32770") {
        run.errorNumberSeen = true;
        PostMessageA(message, WM_COMMAND, IDOK, 0);
      } else {
        if (!run.plainMessageSeen) run.plainMessageRead = ReadWindow(message);
        if (ClickButton(message, "OK")) run.plainMessageSeen = true;
      }
    }
  }
  run.seconds = (GetTickCount() - start) / 1000.0;
  if (options.measureCpu) run.serviceManagerCpu = ProcessCpuSeconds(0, L"services.exe") - serviceManagerBefore;
  if (!run.finished) TerminateProcess(process, 99);
  CloseHandle(process);
  return run;
}

ActionRun RunStopMessenger(const std::string& folder, Answer answer) {
  RunOptions options;
  options.answer = answer;
  return RunStopMessenger(folder, options);
}

}  // namespace

TEST_F(InstallFolderTest, StopMessengerAsksNothingWithoutARunningService) {
  Prepare(true);
  RemoveService("Messenger");
  ActionRun absent = RunStopMessenger(folder_, Answer::None);
  EXPECT_TRUE(absent.finished);
  EXPECT_EQ(absent.questionShown, 0);
  StandInService stopped("", "Messenger", false);
  ASSERT_TRUE(stopped.ok());
  ActionRun idle = RunStopMessenger(folder_, Answer::None);
  EXPECT_TRUE(idle.finished);
  EXPECT_EQ(idle.questionShown, 0);
  EXPECT_EQ(stopped.Facts().startType, static_cast<DWORD>(SERVICE_AUTO_START));
}

TEST_F(InstallFolderTest, StopMessengerNoOrCloseBoxLeavesTheServiceAlone) {
  Prepare(true);
  for (Answer answer : {Answer::No, Answer::CloseBox, Answer::AltN}) {
    StandInService service("--mode stop --stop-ms 300");
    ASSERT_TRUE(service.ok());
    const ActionRun run = RunStopMessenger(folder_, answer);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.questionShown, 1);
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

TEST_F(InstallFolderTest, ScreenReadersFindEveryTextAndKeysAnswer) {
  Prepare(true);
  StandInService service("--mode down --hint 400 --stop-ms 8000");
  ASSERT_TRUE(service.ok());
  // The bare access key answers Yes.
  const ActionRun run = RunStopMessenger(folder_, Answer::KeyY);
  EXPECT_TRUE(run.finished);
  const std::vector<std::wstring> question = {L"NMB question", std::wstring(L"Static: ") + QuestionText,
                                              L"Button: &Yes", L"Button: &No"};
  EXPECT_EQ(run.questionRead, question);
  const std::vector<std::wstring> waitForm = {L"NMB stopping", std::wstring(L"Static: ") + WaitText};
  EXPECT_EQ(run.waitFormRead, waitForm);
  const std::vector<std::wstring> failure = {L"Nim-Brel", std::wstring(L"Static: ") + FailureText, L"Button: O&K"};
  EXPECT_EQ(run.plainMessageRead, failure);
  EXPECT_EQ(service.Facts().startType, static_cast<DWORD>(SERVICE_DEMAND_START));
}

TEST_F(InstallFolderTest, TextsTheLanguageFileLacksAreTheBuiltInEnglish) {
  const std::wstring question = L"Static: The Windows Messenger service is running. It can show pop-up messages sent "
                                L"over the network.\r\nDo you want Nim-Brel to turn it off?";
  const std::wstring failure = L"Static: Nim-Brel could not turn off the Messenger service.";
  const std::wstring waitText = L"Static: Please wait while Nim-Brel turns off Messenger service...";
  struct Case {
    const char* what;
    const char* ini;  // null: no language.ini
    const char* questionTitle;
    const char* waitCaption;
    std::vector<std::wstring> question, waitForm, failure;
  } cases[] = {
      {"no language file", nullptr, "Information", "Please Wait",
       {L"Information", question, L"Button: &Yes", L"Button: &No"},
       {L"Please Wait", waitText},
       {L"Nim-Brel", failure, L"Button: OK"}},
      {"some ids missing or empty", "[LANG]\r\n1158=NMB question\r\n1198=\r\n1203=\r\n1204=Bitte warten\r\n",
       "NMB question", "Please Wait",
       {L"NMB question", question, L"Button: &Yes", L"Button: &No"},
       {L"Please Wait", L"Static: Bitte warten"},
       {L"Nim-Brel", failure, L"Button: OK"}},
  };
  for (const Case& c : cases) {
    Prepare(true);
    ASSERT_TRUE(DeleteFileA((folder_ + "language.ini").c_str()));
    if (c.ini) {
      ASSERT_TRUE(WriteFileBytes(folder_ + "language.ini", c.ini));
    }
    // The check point goes down: the failure message follows the wait form.
    StandInService service("--mode down --hint 400 --stop-ms 8000");
    ASSERT_TRUE(service.ok());
    RunOptions options;
    options.answer = Answer::KeyY;  // the English access key
    options.questionTitle = c.questionTitle;
    options.waitCaption = c.waitCaption;
    const ActionRun run = RunStopMessenger(folder_, options);
    EXPECT_TRUE(run.finished) << c.what;
    EXPECT_EQ(run.questionRead, c.question) << c.what;
    EXPECT_EQ(run.waitFormRead, c.waitForm) << c.what;
    EXPECT_EQ(run.plainMessageRead, c.failure) << c.what;
    EXPECT_EQ(service.Facts().startType, static_cast<DWORD>(SERVICE_DEMAND_START)) << c.what;
  }
}

TEST_F(InstallFolderTest, WaitFormAnswersAndStaysThroughAStopOfSeveralHints) {
  Prepare(true);
  // Three passes of a 1.5 s hint.
  StandInService service("--mode stop --stop-ms 4500 --hint 1500");
  ASSERT_TRUE(service.ok());
  RunOptions options;
  options.answer = Answer::Yes;
  options.probeWaitForm = true;
  options.tryToCloseWaitForm = true;
  const ActionRun run = RunStopMessenger(folder_, options);
  EXPECT_TRUE(run.finished);
  std::printf("WM_NULL with a 1 s time-out during the stop: %d of %d unanswered\n", run.probeFailures, run.probes);
  EXPECT_GE(run.probes, 20);
  for (DWORD at : run.probeFailuresAtMs) ADD_FAILURE() << "WM_NULL sent " << at << " ms into the stop went unanswered";
  // Close requests and a click neither end the stop nor start another.
  EXPECT_TRUE(run.waitFormStayedAfterCloseRequests);
  EXPECT_EQ(run.questionShown, 1);
  EXPECT_FALSE(run.plainMessageSeen);
  EXPECT_FALSE(run.errorNumberSeen);
  const ServiceFacts facts = service.Facts();
  EXPECT_EQ(facts.state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(facts.startType, static_cast<DWORD>(SERVICE_DEMAND_START));
  EXPECT_EQ(facts.displayName, "Messenger");
}

TEST_F(InstallFolderTest, ZeroWaitHintCostsAboutAsMuchCpuAsANormalStop) {
  Prepare(true);
  const char* const services[2] = {"--mode stop --stop-ms 3000 --hint 1000", "--mode stop --stop-ms 3000 --hint 0"};
  double cpu[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    StandInService service(services[i]);
    ASSERT_TRUE(service.ok());
    RunOptions options;
    options.answer = Answer::Yes;
    options.measureCpu = true;
    const ActionRun run = RunStopMessenger(folder_, options);
    EXPECT_TRUE(run.finished) << services[i];
    EXPECT_GE(run.seconds, 3.0) << services[i];
    EXPECT_EQ(service.Facts().state, static_cast<DWORD>(SERVICE_STOPPED)) << services[i];
    std::printf("CPU of /stopmessenger, %s: program %.3f s, service manager %.3f s\n", services[i], run.programCpu,
                run.serviceManagerCpu);
    cpu[i] = run.programCpu + run.serviceManagerCpu;
  }
  RecordProperty("cpu_ms_hint_1000", static_cast<int>(cpu[0] * 1000));
  RecordProperty("cpu_ms_hint_0", static_cast<int>(cpu[1] * 1000));
  // Querying without a pause kept the program and the service manager busy
  // for the whole stop (well over a second of CPU here).
  EXPECT_LT(cpu[1], cpu[0] + 0.5);
}

namespace {

// HKCU\Control Panel\Desktop LogPixels: the dpi of programs started while
// it is set. The value as it was comes back afterwards.
class ScreenDpi {
 public:
  explicit ScreenDpi(DWORD dpi) {
    had_ = RegGetRaw(HKEY_CURRENT_USER, Key, "LogPixels", &type_, &old_);
    EXPECT_TRUE(RegSetDword(HKEY_CURRENT_USER, Key, "LogPixels", dpi));
  }
  ~ScreenDpi() {
    if (had_) {
      RegSetRaw(HKEY_CURRENT_USER, Key, "LogPixels", type_, old_);
    } else {
      RegDeleteKeyValueA(HKEY_CURRENT_USER, Key, "LogPixels");
    }
  }
  ScreenDpi(const ScreenDpi&) = delete;
  ScreenDpi& operator=(const ScreenDpi&) = delete;

 private:
  static constexpr const char* Key = "Control Panel\\Desktop";
  bool had_ = false;
  DWORD type_ = 0;
  std::string old_;
};

// This thread reads other programs' windows in their own pixels, as a
// per-monitor aware reader does; an unaware one sees them scaled to 96 dpi.
class PerMonitorAwareThread {
 public:
  PerMonitorAwareThread() {
    if (set_) old_ = set_(PerMonitorAwareV2);
  }
  ~PerMonitorAwareThread() {
    if (set_ && old_) set_(old_);
  }
  PerMonitorAwareThread(const PerMonitorAwareThread&) = delete;
  PerMonitorAwareThread& operator=(const PerMonitorAwareThread&) = delete;

 private:
  using SetFunction = HANDLE(WINAPI*)(HANDLE);
  const HANDLE PerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
  SetFunction set_ = reinterpret_cast<SetFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
  HANDLE old_ = nullptr;
};

// Rows of the shot inside `area` that hold dark (text) pixels: the first
// to the last, inclusive.
int InkHeight(const ClientShot& shot, const RECT& area) {
  int first = -1, last = -1;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const COLORREF c = shot.At(x, y);
      if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 0x60) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  return first < 0 ? 0 : last - first + 1;
}

}  // namespace

TEST_F(InstallFolderTest, WaitFormAndQuestionFollowTheScreenDpi) {
  Prepare(true);
  PerMonitorAwareThread aware;
  struct Seen {
    RECT question, client, label;
    int ink;
  };
  Seen at96 = {};
  for (int dpi : {96, 144, 192}) {
    ScreenDpi screen(dpi);
    StandInService service("--mode stop --stop-ms 1500 --hint 300");
    ASSERT_TRUE(service.ok());
    const ActionRun run = RunStopMessenger(folder_, Answer::Yes);
    ASSERT_TRUE(run.finished && run.waitFormSeen) << dpi;
    auto scaled = [dpi](int design) { return (design * dpi + 48) / 96; };
    const Seen seen = {run.questionClient, run.waitFormClient, run.waitFormLabel,
                       InkHeight(run.waitFormShot, run.waitFormLabel)};
    std::printf("%d dpi: question %ldx%ld, wait form %ldx%ld, Label1 (%ld,%ld) %ldx%ld, text %d rows high\n", dpi,
                seen.question.right, seen.question.bottom, seen.client.right, seen.client.bottom, seen.label.left,
                seen.label.top, seen.label.right - seen.label.left, seen.label.bottom - seen.label.top, seen.ink);
    if (dpi == 96) at96 = seen;
    // The wait form in its design sizes times dpi/96.
    EXPECT_EQ(seen.client.right, scaled(302)) << dpi;
    EXPECT_EQ(seen.client.bottom, scaled(166)) << dpi;
    const RECT label = {scaled(20), scaled(56), scaled(20) + scaled(265), scaled(56) + scaled(81)};
    EXPECT_TRUE(EqualRect(&seen.label, &label)) << dpi;
    // Its fonts: the label's text as many times higher, give or take.
    EXPECT_NEAR(seen.ink, at96.ink * dpi / 96.0, at96.ink * dpi / 96.0 * 0.2) << dpi;
    // The skin's caption bar and frame.
    const ClientShot& shot = run.waitFormShot;
    const int x = shot.width / 2;
    EXPECT_NE(shot.At(x, scaled(SkinCaptionHeight) - 2), SkinClientColor) << dpi;
    EXPECT_EQ(shot.At(x, scaled(SkinCaptionHeight) + 1), SkinClientColor) << dpi;
    EXPECT_EQ(shot.At(x, shot.height - scaled(SkinFrameWidth)), SkinFrameColor) << dpi;
    EXPECT_EQ(shot.At(x, shot.height - scaled(SkinFrameWidth) - 1), SkinClientColor) << dpi;
    // The question grows with the system's message font.
    EXPECT_NEAR(seen.question.right, at96.question.right * dpi / 96.0, at96.question.right * dpi / 96.0 * 0.2)
        << dpi;
    EXPECT_NEAR(seen.question.bottom, at96.question.bottom * dpi / 96.0, at96.question.bottom * dpi / 96.0 * 0.2)
        << dpi;
    EXPECT_EQ(service.Facts().startType, static_cast<DWORD>(SERVICE_DEMAND_START)) << dpi;
  }
}
