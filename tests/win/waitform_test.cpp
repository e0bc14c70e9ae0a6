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
    if (!lang.empty()) ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKey, "lang", lang));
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
    if (c.present) ASSERT_TRUE(WriteFileBytes(folder_ + "NMB_Wait.skn", c.bytes));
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
