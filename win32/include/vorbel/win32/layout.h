// Twips to pixels at a window's DPI, and the one font of a window: the
// system's message font, as large as it can be without clipping a caption.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vorbel/os/windows_api.h"

namespace vorbel::win32 {

// A control's rectangle in pixels of the window's client area, from its
// place in twips on the client area. Both edges are rounded, not the size,
// so neighbours that touch in twips touch in pixels.
RECT PixelRect(int left, int top, int width, int height, UINT dpi);

// The outer size of a window whose client area is width by height twips at
// dpi, its frame drawn for that DPI.
SIZE WindowSizeFor(HWND window, int width, int height, UINT dpi);

// Resizes a window so that its client area is width by height twips at dpi;
// at the top left corner of `place` when given, else where it stands.
void SizeClientArea(HWND window, int width, int height, UINT dpi, const RECT* place = nullptr);

// Pixels that are `pixels` at 96 DPI.
int Scaled(int pixels, UINT dpi);

struct ClippedCaption {
  HWND control;
  std::wstring text;
  SIZE needed;     // what the text takes in the control's font
  SIZE available;  // what the control leaves for it
};

// Every caption or list item in the window's controls that does not fit the
// room the control gives its text, measured in the control's own font, or
// in `font` when given.
std::vector<ClippedCaption> ClippedCaptions(HWND window, UINT dpi, HFONT font = nullptr);

// Tries the system's message font for dpi, then ever smaller sizes down to
// 8 pixels at 96 DPI, until the window would clip no caption, and hands the
// first that fits (or the smallest) to `apply`. Returns it; the caller owns
// it and deletes the font it replaces.
HFONT FitFont(HWND window, UINT dpi, const std::function<void(HFONT)>& apply);

}  // namespace vorbel::win32
