// Saves a picture of the real main window, as Windows (or Wine) draws it,
// to a 24-bit BMP file: win32_screenshot OUT.bmp [DPI [about | preview FILE
// LINE]]. With a DPI, the window lays itself out as on a monitor of that DPI;
// with "about", the picture is of the about window over it; with "preview",
// the window shows FILE read as tab-separated lines ended by LF, its lines
// with a first field before "A" (comments) left out, the grid scrolled to
// LINE.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vorbel/win32/about_window.h"
#include "vorbel/win32/layout.h"
#include "vorbel/win32/main_window.h"
#include "vorbel/win32/text.h"
#include "vorbel/window/settings_store.h"
// After windows.h, which it needs.
#include <commctrl.h>

namespace {

void Pump(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  MSG message{};
  while (GetTickCount64() < end) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
}

bool SaveBmp(const wchar_t* path, HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  SelectObject(memory, previous);
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD imageSize = stride * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + imageSize;
  FILE* out = _wfopen(path, L"wb");
  bool ok = out != nullptr;
  if (ok) {
    ok = fwrite(&file, sizeof file, 1, out) == 1 &&
         fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
         fwrite(bits, imageSize, 1, out) == 1;
    ok = fclose(out) == 0 && ok;
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: win32_screenshot OUT.bmp [DPI]\n", stderr);
    return 64;
  }
  vorbel::MemorySettingsStore settings;
  const bool preview = argc > 5 && std::wstring(argv[3]) == L"preview";
  if (preview) {
    settings.WriteSetting("FileName", "From", vorbel::win32::Utf8FromWide(argv[4]));
    settings.WriteSetting("InFile", "FieldDelimiter", "7");
    settings.WriteSetting("InFile", "LineDelimiter", "4");
    settings.WriteSetting("InFile", "Separated", "1");
    settings.WriteSetting("OutFile", "LineToRemove", "F1<A");
  }
  vorbel::win32::frmVorbel window(GetModuleHandleW(nullptr), settings);
  if (argc > 2) {
    const auto dpi = static_cast<WORD>(std::wcstol(argv[2], nullptr, 10));
    RECT place{40, 40, 0, 0};
    SendMessageW(window.Window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&place));
  }
  SetWindowPos(window.Window(), nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  window.Show();
  Pump(700);
  if (preview) {
    HWND grid = window.Control(vorbel::MainControl::GridPreview);
    RECT item{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(grid, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    const long line = std::wcstol(argv[5], nullptr, 10);
    SendMessageW(grid, LVM_SCROLL, 0, (line - 1) * (item.bottom - item.top));
    Pump(200);
  }
  // A clipped caption would show in the picture; say which.
  for (const auto& clipped : vorbel::win32::ClippedCaptions(window.Window(), window.Dpi())) {
    std::fwprintf(stderr, L"clipped: %ls needs %ldx%ld has %ldx%ld\n", clipped.text.c_str(),
                  clipped.needed.cx, clipped.needed.cy, clipped.available.cx, clipped.available.cy);
  }
  if (argc > 3 && std::wstring(argv[3]) == L"about") {
    static const wchar_t* out = argv[1];
    static int result = 1;
    SetTimer(nullptr, 0, 700, [](HWND, UINT, UINT_PTR timer, DWORD) {
      KillTimer(nullptr, timer);
      HWND about = FindWindowW(vorbel::win32::kAboutWindowClass, nullptr);
      if (about == nullptr) return;
      result = SaveBmp(out, about) ? 0 : 1;
      PostMessageW(about, WM_CLOSE, 0, 0);
    });
    SendMessageW(window.Control(vorbel::MainControl::CmdAbout), BM_CLICK, 0, 0);
    return result;
  }
  return SaveBmp(argv[1], window.Window()) ? 0 : 1;
}
