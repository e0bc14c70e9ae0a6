// The skin components of the wait form: TspSkinData holds a decoded skin
// file, TspDynamicSkinForm draws its form's frame and caption from it.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "skin/SkinFile.h"
#include "ui/Component.h"
#include "ui/Form.h"

namespace nmb {

class TspSkinData : public ui::Component {
 public:
  explicit TspSkinData(ui::Form& owner) : ui::Component(owner) {}

  // Reads and decodes a compressed skin file. On failure the component is
  // left empty, LastError() says why and false is returned.
  bool LoadCompressedSkin(const std::string& path);
  bool Empty() const { return !skin_; }
  const skin::SkinData* Data() const { return skin_.get(); }
  const std::string& LastError() const { return lastError_; }

  // The caption bitmap as a top-down 32-bit DIB, for drawing.
  const BITMAPINFO& CaptionInfo() const { return info_; }
  const void* CaptionBits() const { return bits_.data(); }

 private:
  std::unique_ptr<skin::SkinData> skin_;
  std::string lastError_;
  BITMAPINFO info_ = {};
  std::vector<uint32_t> bits_;
};

enum TspBorderIcon : unsigned {
  biSystemMenu = 1,
  biMinimize = 2,
  biMaximize = 4,
  biRollUp = 8,
};

class TspDynamicSkinForm : public ui::SkinFormComponent {
 public:
  explicit TspDynamicSkinForm(ui::Form& owner);

  // Nothing is drawn from a skin while this is null or empty.
  TspSkinData* SkinData = nullptr;
  bool Sizeable = true;
  bool Draggable = true;
  bool ShowIcon = true;
  bool Magnetic = true;
  bool AlphaBlend = false;
  int AlphaBlendValue = 0;
  bool MenusAlphaBlend = false;
  int MenusAlphaBlendValue = 150;
  bool HideCaptionButtons = false;
  unsigned BorderIcons = biSystemMenu | biMinimize | biMaximize | biRollUp;
  bool UseSkinCursors = true;
  bool UseSkinFontInMenu = true;
  bool ShowObjectHint = true;
  bool UseDefaultObjectHint = true;
  ui::Font DefInActiveCaptionFont;
  int MenuItemHeight = 20;
  ui::Font DefMenuItemFont;

  // True while a non-empty skin is attached.
  bool Skinned() const;
  // The caption bar in client coordinates; empty when not skinned.
  RECT CaptionRect() const;
  // A size of the skin (designed at 96 dpi) at the form's dpi.
  int Scaled(int skinPixels) const;

  bool PaintFormBackground(HDC dc, const RECT& client) override;
  bool FormMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void PaintCaption(HDC dc, const RECT& client, const skin::SkinData& skin);
};

}  // namespace nmb
