#include "vorbel/win32/layout.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "vorbel/window/control_table.h"

namespace vorbel::win32 {

namespace {

std::wstring WindowText(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND control) {
  wchar_t name[64] = {};
  GetClassNameW(control, name, 64);
  return name;
}

// The text's size in the control's font: on one line, or broken into words
// within `width` when `width` is given. The size is what the glyphs cover
// when drawn, not only what the font's metrics promise: some renderers (Wine's,
// at small sizes) draw a little wider than the advance widths add up to.
// A caption whose control marks its access key with "&" is measured without
// the mark (`prefixes`).
SIZE Measure(HWND control, HFONT font, const std::wstring& text, int width = 0,
             bool prefixes = false) {
  if (text.empty()) return SIZE{0, 0};
  if (font == nullptr) font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  if (font == nullptr) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ previousFont = SelectObject(dc, font);
  UINT format = (prefixes ? DT_HIDEPREFIX : DT_NOPREFIX) | DT_EXPANDTABS |
                (width > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  RECT layout{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), -1, &layout, format | DT_CALCRECT);
  SIZE size{layout.right, layout.bottom};

  // Draw it black on white with room around it, and find the last inked
  // column and row.
  constexpr int kMargin = 16;
  const int canvasWidth = std::max<int>(size.cx, width) + 2 * kMargin;
  const int canvasHeight = size.cy + 2 * kMargin;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = canvasWidth;
  info.bmiHeader.biHeight = -canvasHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (canvas != nullptr) {
    HGDIOBJ previousBitmap = SelectObject(dc, canvas);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::fill(pixels, pixels + static_cast<std::size_t>(canvasWidth) * canvasHeight, 0xFFFFFFu);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    RECT place{kMargin, kMargin, kMargin + (width > 0 ? width : size.cx), kMargin + size.cy};
    DrawTextW(dc, text.c_str(), -1, &place, format | DT_NOCLIP);
    GdiFlush();
    for (int y = 0; y < canvasHeight; ++y) {
      for (int x = 0; x < canvasWidth; ++x) {
        if ((pixels[static_cast<std::size_t>(y) * canvasWidth + x] & 0xFFFFFFu) == 0xFFFFFFu) {
          continue;
        }
        size.cx = std::max<LONG>(size.cx, x + 1 - kMargin);
        size.cy = std::max<LONG>(size.cy, y + 1 - kMargin);
      }
    }
    SelectObject(dc, previousBitmap);
    DeleteObject(canvas);
  }
  SelectObject(dc, previousFont);
  DeleteDC(dc);
  return size;
}

void Check(std::vector<ClippedCaption>& clipped, HWND control, const std::wstring& text,
           SIZE needed, SIZE available) {
  if (needed.cx > available.cx || needed.cy > available.cy) {
    clipped.push_back({control, text, needed, available});
  }
}

struct Search {
  UINT dpi;
  HFONT font;
  std::vector<ClippedCaption> clipped;
};

void CheckControl(Search& search, HWND control) {
  // The window itself may not be shown yet: its controls count all the same.
  if ((GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) == 0) return;
  const UINT dpi = search.dpi;
  RECT client{};
  GetClientRect(control, &client);
  const SIZE size{client.right, client.bottom};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
  const std::wstring kind = ClassOf(control);
  const std::wstring text = WindowText(control);

  if (_wcsicmp(kind.c_str(), WC_STATICW) == 0) {
    const DWORD type = style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_RIGHT && type != SS_CENTER) return;
    // A label wraps within its width and must show all its lines.
    const bool prefixes = (style & SS_NOPREFIX) == 0;
    Check(search.clipped, control, text, Measure(control, search.font, text, size.cx, prefixes),
          size);
  } else if (_wcsicmp(kind.c_str(), WC_BUTTONW) == 0) {
    const DWORD type = style & BS_TYPEMASK;
    if (type == BS_GROUPBOX) {
      // The caption sits in the top edge, between two short runs of it.
      Check(search.clipped, control, text, Measure(control, search.font, text),
            SIZE{size.cx - Scaled(16, dpi), size.cy});
    } else if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) {
      const int box = GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi) + Scaled(4, dpi);
      const int width = size.cx - box;
      Check(search.clipped, control, text,
            Measure(control, search.font, text, std::max(width, 1), true), SIZE{width, size.cy});
    } else {
      // Inside the raised edge and the focus rectangle.
      Check(search.clipped, control, text, Measure(control, search.font, text, 0, true),
            SIZE{size.cx - Scaled(8, dpi), size.cy - Scaled(4, dpi)});
    }
  } else if (_wcsicmp(kind.c_str(), WC_COMBOBOXW) == 0) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(control, &info)) return;
    const SIZE field{info.rcItem.right - info.rcItem.left, info.rcItem.bottom - info.rcItem.top};
    const auto count = SendMessageW(control, CB_GETCOUNT, 0, 0);
    for (LRESULT item = 0; item < count; ++item) {
      const auto length = SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(item), 0);
      std::wstring itemText(static_cast<std::size_t>(length) + 1, L'\0');
      SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(item),
                   reinterpret_cast<LPARAM>(itemText.data()));
      itemText.resize(static_cast<std::size_t>(length));
      SIZE needed = Measure(control, search.font, itemText);
      needed.cx += Scaled(2, dpi);  // the selection's inner margin
      Check(search.clipped, control, itemText, needed, field);
    }
  } else if (_wcsicmp(kind.c_str(), WC_EDITW) == 0) {
    // A box with a small limit must show its longest number whole; longer
    // boxes scroll, as text boxes do.
    const auto limit = SendMessageW(control, EM_GETLIMITTEXT, 0, 0);
    if (limit <= 0 || limit > 16) return;
    const std::wstring widest(static_cast<std::size_t>(limit), L'0');
    SIZE needed = Measure(control, search.font, widest);
    const auto margins = SendMessageW(control, EM_GETMARGINS, 0, 0);
    needed.cx += LOWORD(margins) + HIWORD(margins) + Scaled(1, dpi);
    Check(search.clipped, control, widest, needed, size);
  }
}

BOOL CALLBACK CheckChild(HWND control, LPARAM search) {
  CheckControl(*reinterpret_cast<Search*>(search), control);
  return TRUE;
}

}  // namespace

int Scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), 96); }

RECT PixelRect(int left, int top, int width, int height, UINT dpi) {
  const int d = static_cast<int>(dpi);
  return RECT{TwipsToPixels(left, d), TwipsToPixels(top, d), TwipsToPixels(left + width, d),
              TwipsToPixels(top + height, d)};
}

SIZE WindowSizeFor(HWND window, int width, int height, UINT dpi) {
  const int d = static_cast<int>(dpi);
  RECT frame{0, 0, TwipsToPixels(width, d), TwipsToPixels(height, d)};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, dpi);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

void SizeClientArea(HWND window, int width, int height, UINT dpi, const RECT* place) {
  const int d = static_cast<int>(dpi);
  const SIZE outer = WindowSizeFor(window, width, height, dpi);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int x = 0;
  int y = 0;
  if (place != nullptr) {
    x = place->left;
    y = place->top;
  } else {
    flags |= SWP_NOMOVE;
  }
  SetWindowPos(window, nullptr, x, y, outer.cx, outer.cy, flags);
  // The frame the system draws may differ from the one it computed for this
  // DPI (a window that moved to a monitor of another DPI, say): the client
  // area is what must come out right.
  RECT client{};
  GetClientRect(window, &client);
  const int wider = TwipsToPixels(width, d) - client.right;
  const int higher = TwipsToPixels(height, d) - client.bottom;
  if (wider != 0 || higher != 0) {
    RECT drawn{};
    GetWindowRect(window, &drawn);
    SetWindowPos(window, nullptr, 0, 0, drawn.right - drawn.left + wider,
                 drawn.bottom - drawn.top + higher, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
}

std::vector<ClippedCaption> ClippedCaptions(HWND window, UINT dpi, HFONT font) {
  Search search{dpi, font, {}};
  EnumChildWindows(window, CheckChild, reinterpret_cast<LPARAM>(&search));
  return search.clipped;
}

HFONT FitFont(HWND window, UINT dpi, const std::function<void(HFONT)>& apply) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    metrics.lfMessageFont = LOGFONTW{};
    metrics.lfMessageFont.lfHeight = -Scaled(12, dpi);
    wcscpy_s(metrics.lfMessageFont.lfFaceName, L"Segoe UI");
  }
  LOGFONTW font = metrics.lfMessageFont;
  const int largest = std::max(static_cast<int>(std::abs(font.lfHeight)), Scaled(8, dpi));
  HFONT applied = nullptr;
  for (int height = largest; height >= Scaled(8, dpi); --height) {
    font.lfHeight = -height;
    HFONT candidate = CreateFontIndirectW(&font);
    if (candidate == nullptr) continue;
    if (applied != nullptr) DeleteObject(applied);
    applied = candidate;
    if (ClippedCaptions(window, dpi, candidate).empty()) break;
  }
  // The controls get their font once: a control that saw several fonts in a
  // row may lay its text out for an earlier one.
  if (applied != nullptr) apply(applied);
  return applied;
}

}  // namespace vorbel::win32
