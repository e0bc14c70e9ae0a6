/*
 * Builds the wait form at run time from design sizes given for 96 dpi, and rescales them whenever
 * the form's dpi changes. The constructor sets the form's look and adds a label, the skin data,
 * the dynamic skin form and a timer. It then calls FormCreate to load the skin file and apply the
 * language font, and ScaleToDpi last. Each time the form is shown, the English design texts are
 * replaced by language texts 1204 and 1208. A replaceable handler receives errors raised while the
 * form is created.
 */
#include "messenger/Wait.h"

#include "common/Application.h"
#include "common/Log.h"
#include "localization/NMBUnicodeMisc.h"
#include "ui/DialogLayout.h"

namespace nmb {

// Null by default. StopMessenger's holder sets it when it makes the form and resets it after
// freeing the form.
TWaitForm* WaitForm = nullptr;

namespace {

// The design, in pixels at 96 dpi; the form shows it at its monitor's dpi.
constexpr int DesignClientWidth = 302;
constexpr int DesignClientHeight = 166;
// Given as left, top, right, bottom: the label is 265 pixels wide and 81 high at 96 dpi.
// ScaleToDpi turns these back into a width and a height.
constexpr RECT DesignLabel1Bounds = {20, 56, 20 + 265, 56 + 81};
constexpr int DesignFormFontHeight = 11;
constexpr int DesignLabel1FontHeight = 13;
constexpr int DesignCaptionFontHeight = 14;
constexpr int DesignMenuItemHeight = 20;
constexpr int DesignMenuFontHeight = 14;

// Built on first use, so a call made during another file's static initialisation still finds it
// constructed.
FormErrorHandler& CurrentFormErrorHandler() {
  static FormErrorHandler handler;
  return handler;
}

// Only Label1 passes a charset (ANSI_CHARSET); every other font keeps DEFAULT_CHARSET.
ui::FontSpec MakeFont(const wchar_t* name, int height, unsigned style, ui::Color color,
                      BYTE charset = DEFAULT_CHARSET) {
  ui::FontSpec font;
  font.name = name;
  font.height = height;
  font.style = style;
  font.color = color;
  font.charset = charset;
  return font;
}

}  // namespace

void SetFormErrorHandler(FormErrorHandler handler) { CurrentFormErrorHandler() = std::move(handler); }

void HandleFormError(const std::string& message) {
  // An empty std::function tests false, so setting an empty handler brings back the
  // debugger-output default.
  if (CurrentFormErrorHandler()) {
    CurrentFormErrorHandler()(message);
    return;
  }
  // The prefix and the trailing newline put each message on its own line in the debugger output.
  OutputDebugStringA(("NMBEnded: " + message + "\n").c_str());
}

TWaitForm::TWaitForm(HWND owner) : ui::Form(owner) {
  const ui::Color menu = ui::Color::System(COLOR_MENU);
  SetBorderStyle(ui::BorderStyle::None);
  SetClientSize(DesignClientWidth, DesignClientHeight);
  SetCaption(L"Please Wait");
  SetColor(menu);
  SetFont(MakeFont(L"MS Sans Serif", DesignFormFontHeight, 0, ui::Color::System(COLOR_WINDOWTEXT)));
  SetPosition(ui::FormPosition::ScreenCenter);
  // Both run later: OnShow puts in the language texts, and OnDpiChanged repeats the scaling done
  // at the end of the constructor.
  OnShow = [this] { FormShow(); };
  OnDpiChanged = [this](int dpi) { ScaleToDpi(dpi); };
  // The form stays until the stop it stands for has ended.
  OnCloseQuery = [] { return false; };

  Label1 = Add<ui::Label>();
  Label1->SetName("Label1");
  Label1->SetBoundsRect(DesignLabel1Bounds);
  Label1->SetWordWrap(true);
  Label1->SetTransparent(true);
  Label1->SetColor(menu);
  Label1->SetFont(
      MakeFont(L"Arial", DesignLabel1FontHeight, ui::fsBold, ui::Color::System(COLOR_WINDOWTEXT), ANSI_CHARSET));
  Label1->SetCaption(L"Please wait while Nim-Brel turns off Messenger service...");

  spSDWait = Add<TspSkinData>();
  spSDWait->SetName("spSDWait");

  spDynamicSkinForm1 = Add<TspDynamicSkinForm>();
  spDynamicSkinForm1->SetName("spDynamicSkinForm1");
  TspDynamicSkinForm& skinForm = *spDynamicSkinForm1;
  // The skin form draws from spSDWait, so spSDWait is added first; FormCreate loads it afterwards.
  skinForm.SkinData = spSDWait;
  skinForm.Sizeable = false;
  skinForm.Draggable = true;
  skinForm.ShowIcon = false;
  skinForm.Magnetic = false;
  skinForm.AlphaBlend = false;
  skinForm.AlphaBlendValue = 0;
  skinForm.MenusAlphaBlend = false;
  skinForm.MenusAlphaBlendValue = 150;
  skinForm.HideCaptionButtons = false;
  skinForm.BorderIcons = biSystemMenu | biMinimize | biMaximize | biRollUp;
  skinForm.UseSkinCursors = true;
  skinForm.UseSkinFontInMenu = true;
  skinForm.ShowObjectHint = true;
  skinForm.UseDefaultObjectHint = true;
  skinForm.DefCaptionFont.Assign(
      MakeFont(L"Arial", DesignCaptionFontHeight, ui::fsBold, ui::Color::System(COLOR_BTNTEXT)));
  skinForm.DefInActiveCaptionFont.Assign(
      MakeFont(L"Arial", DesignCaptionFontHeight, ui::fsBold, ui::Color::System(COLOR_BTNSHADOW)));
  skinForm.MenuItemHeight = DesignMenuItemHeight;
  skinForm.DefMenuItemFont.Assign(MakeFont(L"Arial", DesignMenuFontHeight, 0, ui::Color::System(COLOR_WINDOWTEXT)));

  Timer1 = Add<ui::Timer>();
  Timer1->SetName("Timer1");
  // Every 500 ms the timer runs Timer1Timer, which dispatches queued messages.
  Timer1->SetInterval(500);
  Timer1->OnTimer = [this] { Timer1Timer(); };
  Timer1->SetEnabled(true);

  // Runs only after every component exists, because it loads the skin into spSDWait and applies
  // the language font to the whole form. ScaleToDpi follows it, so the scaled design heights are
  // what the fonts end up with.
  FormCreate();
  ScaleToDpi(Dpi());
}

void TWaitForm::ScaleToDpi(int dpi) {
  // Multiplies by dpi/96. At 144 dpi the 302 by 166 client area becomes 453 by 249.
  auto scaled = [dpi](int designPixels) { return ui::ScaleToDpi(designPixels, dpi); };
  // Sizes only: the language font's name and character set stay.
  SetClientSize(scaled(DesignClientWidth), scaled(DesignClientHeight));
  GetFont().SetHeight(scaled(DesignFormFontHeight));
  const RECT& label = DesignLabel1Bounds;
  // At 192 dpi the label becomes 530 by 162, placed at 40, 112.
  Label1->SetBounds(scaled(label.left), scaled(label.top), scaled(label.right - label.left),
                    scaled(label.bottom - label.top));
  Label1->OwnFont().SetHeight(scaled(DesignLabel1FontHeight));
  TspDynamicSkinForm& skinForm = *spDynamicSkinForm1;
  skinForm.DefCaptionFont.SetHeight(scaled(DesignCaptionFontHeight));
  skinForm.DefInActiveCaptionFont.SetHeight(scaled(DesignCaptionFontHeight));
  skinForm.MenuItemHeight = scaled(DesignMenuItemHeight);
  skinForm.DefMenuItemFont.SetHeight(scaled(DesignMenuFontHeight));
}

void TWaitForm::FormCreate() {
  // The skin is a fixed file name in the install folder.
  const std::string path = GetInstallFolder() + "\\NMB_Wait.skn";
  // A skin that cannot be loaded leaves the design-time look, fonts
  // included, and the form still shows.
  if (!spSDWait->LoadCompressedSkin(path)) {
    Log("wait form unskinned: ", LogAnsi(spSDWait->LastError()));
    HandleFormError(spSDWait->LastError());
    return;
  }
  ApplyLanguageFont(*this);
}

void TWaitForm::FormShow() {
  // The texts are set again each time the form is shown.
  Label1->SetCaption(GetLangString(1204));
  SetCaption(GetLangString(1208));
}

void TWaitForm::Timer1Timer() { ProcessMessages(); }

}  // namespace nmb
