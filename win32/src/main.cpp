// vorbel.exe: the main window, created once; closing it ends the program.
#include <objbase.h>

#include "vorbel/win32/main_window.h"
#include "vorbel/win32/win32_seams.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  // The shell opens the home page through COM objects of this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  int code = 0;
  {
    vorbel::win32::RegistrySettingsStore settings;
    vorbel::win32::frmVorbel window(instance, settings);
    window.Show(showCommand);
    code = window.Run();
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
