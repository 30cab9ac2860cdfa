#include "vorbel/windows_api.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  MessageBoxW(nullptr, L"VORBEL", L"VORBEL", MB_OK);
  return 0;
}
