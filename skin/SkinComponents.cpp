/*
 * Loads a packed skin file and paints a skinned form with it. TspSkinData reads and decodes the
 * file, converts the caption bitmap into 32-bit top-down DIB pixels and invalidates its owner.
 * TspDynamicSkinForm uses those pixels to fill the background, draw the frame and stretch the
 * caption in three slices, and turns the caption into a drag area through WM_NCHITTEST. While no
 * skin is loaded, its painting and message handling step aside.
 */
#include "skin/SkinComponents.h"

#include <windowsx.h>

#include "common/Log.h"
#include "common/WinHandles.h"
#include "ui/DialogLayout.h"

namespace nmb {

namespace {

// Reads the whole file; on failure error gets a text that names the file and false is returned.
bool ReadSkinBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    Log("skin file not opened: ", LogAnsi(path), ": ", LogError{code});
    error = "Cannot open file \"" + path + "\". Error " + std::to_string(code);
    return false;
  }
  LARGE_INTEGER size = {};
  // Files bigger than the header plus the largest packed size are refused before any memory is
  // allocated.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
      size.QuadPart > static_cast<LONGLONG>(skin::SkinHeaderSize + skin::MaxPackedSize)) {
    error = "\"" + path + "\": " + skin::SkinErrorText(skin::SkinError::TooLarge);
    return false;
  }
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  // An empty file skips ReadFile and reaches the decoder as zero bytes; a short read counts as a
  // failure.
  if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
                         got != bytes.size())) {
    const DWORD code = GetLastError();
    Log("skin file not read: ", LogAnsi(path), ": ", LogError{code});
    error = "Cannot read file \"" + path + "\". Error " + std::to_string(code);
    return false;
  }
  return true;
}

// Empty or inverted rectangles are skipped; a brush is created and freed on every call.
void FillColor(HDC dc, const RECT& r, COLORREF color) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace

bool TspSkinData::LoadCompressedSkin(const std::string& path) {
  // Earlier data is dropped first, so a failed load leaves the object without a skin.
  skin_.reset();
  bits_.clear();
  lastError_.clear();
  std::vector<uint8_t> bytes;
  if (!ReadSkinBytes(path, bytes, lastError_)) return false;
  // Decoded into a separate object and moved in only on success, so skin_ never holds a
  // half-decoded skin.
  std::unique_ptr<skin::SkinData> decoded(new skin::SkinData());
  const skin::SkinError error = skin::DecodeSkinFile(bytes.data(), bytes.size(), *decoded);
  if (error != skin::SkinError::None) {
    lastError_ = "\"" + path + "\": " + skin::SkinErrorText(error);
    return false;
  }
  const skin::SkinBitmap& bitmap = decoded->caption;
  bits_.resize(size_t(bitmap.width) * bitmap.height);
  for (size_t i = 0; i < bits_.size(); ++i) {
    // Source pixels take 3 bytes each, and the first byte goes into the low byte: bytes 10, 20, 30
    // become 0x001E140A.
    const uint8_t* p = &bitmap.pixels[i * 3];
    bits_[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  }
  info_ = BITMAPINFO{};
  info_.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info_.bmiHeader.biWidth = bitmap.width;
  // A negative height makes the DIB top-down, so row 0 of bits_ is drawn at the top.
  info_.bmiHeader.biHeight = -static_cast<LONG>(bitmap.height);
  info_.bmiHeader.biPlanes = 1;
  info_.bmiHeader.biBitCount = 32;
  info_.bmiHeader.biCompression = BI_RGB;
  skin_ = std::move(decoded);
  // Invalidates the whole client area so the new skin shows.
  Owner().InvalidateArea(RECT{0, 0, Owner().ClientWidth(), Owner().ClientHeight()});
  return true;
}

TspDynamicSkinForm::TspDynamicSkinForm(ui::Form& owner) : ui::SkinFormComponent(owner) {
  // A change to either caption font repaints only the caption strip.
  auto repaint = [this] { Owner().InvalidateArea(CaptionRect()); };
  DefCaptionFont.SetOnChange(repaint);
  DefInActiveCaptionFont.SetOnChange(repaint);
}

bool TspDynamicSkinForm::Skinned() const { return SkinData && !SkinData->Empty(); }

// Empty when unskinned; otherwise the full client width and the dpi-scaled caption height.
RECT TspDynamicSkinForm::CaptionRect() const {
  if (!Skinned()) return RECT{0, 0, 0, 0};
  return RECT{0, 0, Owner().ClientWidth(), Scaled(SkinData->Data()->captionHeight)};
}

int TspDynamicSkinForm::Scaled(int skinPixels) const { return ui::ScaleToDpi(skinPixels, Owner().Dpi()); }

void TspDynamicSkinForm::PaintCaption(HDC dc, const RECT& client, const skin::SkinData& skin) {
  const int width = client.right - client.left;
  const int height = Scaled(skin.captionHeight);
  const int bw = skin.caption.width;
  const int bh = skin.caption.height;
  // The ends keep their shape at any dpi; the middle stretches.
  int sourceLeft = skin.sliceLeft;
  int sourceRight = skin.sliceRight;
  int left = Scaled(sourceLeft);
  int right = Scaled(sourceRight);
  // For example, ends of 30 and 40 on a form 60 wide: the whole bitmap stretches across it.
  if (left + right >= width) left = right = sourceLeft = sourceRight = 0;  // too narrow for the ends: stretch it all
  // Destination x and width, then source x and width, for the left end, the middle and the right
  // end.
  struct Slice {
    int dx, dw, sx, sw;
  } slices[] = {
      {0, left, 0, sourceLeft},
      {left, width - left - right, sourceLeft, bw - sourceLeft - sourceRight},
      {width - right, right, bw - sourceRight, sourceRight},
  };
  // COLORONCOLOR drops rows and columns instead of blending them when shrinking.
  SetStretchBltMode(dc, COLORONCOLOR);
  for (const Slice& s : slices) {
    // Slices with no width on either side are skipped, such as both ends after the too-narrow
    // fallback.
    if (s.dw <= 0 || s.sw <= 0) continue;
    StretchDIBits(dc, s.dx, 0, s.dw, height, s.sx, 0, s.sw, bh, SkinData->CaptionBits(), &SkinData->CaptionInfo(),
                  DIB_RGB_COLORS, SRCCOPY);
  }
  // The font depends on whether this form is the active window; WM_ACTIVATE below repaints the
  // caption when that changes.
  const bool active = GetActiveWindow() == Owner().Handle();
  const ui::Font& font = active ? DefCaptionFont : DefInActiveCaptionFont;
  // The text lies between the two ends with a margin of 4 skin pixels on each side.
  RECT text = {left + Scaled(4), 0, width - right - Scaled(4), height};
  // The previous font is selected back after drawing; background mode and text color stay as set
  // here.
  const HGDIOBJ old = SelectObject(dc, font.Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, font.TextColor().Resolve());
  DrawTextW(dc, Owner().Caption().c_str(), static_cast<int>(Owner().Caption().size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, old);
}

// Returns false when unskinned, meaning nothing was painted.
bool TspDynamicSkinForm::PaintFormBackground(HDC dc, const RECT& client) {
  if (!Skinned()) return false;
  const skin::SkinData& skin = *SkinData->Data();
  // The client color goes down first; the frame and caption paint over it.
  FillColor(dc, client, skin.clientColor);
  const int frame = Scaled(skin.frameWidth);
  // The side frames start below the caption; the bottom frame spans the full width.
  const LONG top = client.top + Scaled(skin.captionHeight);
  FillColor(dc, RECT{client.left, top, client.left + frame, client.bottom}, skin.frameColor);
  FillColor(dc, RECT{client.right - frame, top, client.right, client.bottom}, skin.frameColor);
  FillColor(dc, RECT{client.left, client.bottom - frame, client.right, client.bottom}, skin.frameColor);
  PaintCaption(dc, client, skin);
  return true;
}

// Returns true when result holds the answer; false lets the form handle the message as usual.
bool TspDynamicSkinForm::FormMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (!Skinned()) return false;
  switch (message) {
    case WM_NCHITTEST: {
      if (!Draggable) return false;
      // Default hit testing runs first so borders and buttons keep their codes; only plain client
      // hits inside the caption become HTCAPTION, which lets the caption drag the window.
      result = DefWindowProcW(Owner().Handle(), message, wParam, lParam);
      POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // lParam is in screen coordinates, while CaptionRect is in client coordinates.
      ScreenToClient(Owner().Handle(), &p);
      const RECT caption = CaptionRect();
      if (result == HTCLIENT && PtInRect(&caption, p)) result = HTCAPTION;
      return true;
    }
    case WM_ACTIVATE:
    case WM_SETTEXT:
      // The caption's font (or text) follows; let the form carry on.
      Owner().InvalidateArea(CaptionRect());
      return false;
    default:
      return false;
  }
}

}  // namespace nmb
