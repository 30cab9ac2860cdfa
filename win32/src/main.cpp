// vorbel.exe: the main window, created once; closing it ends the program.
#include <objbase.h>
#include <shellapi.h>

#include "vorbel/win32/main_window.h"
#include "vorbel/win32/win32_seams.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  // The shell opens the home page through COM objects of this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  int code = 0;
  {
    vorbel::win32::RegistrySettingsStore settings;
    vorbel::win32::frmVorbel window(instance, settings);
    // "vorbel.exe FILE", as the shell's "Open with" starts it.
    int count = 0;
    if (wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
      if (count > 1) window.StartWith(arguments[1]);
      LocalFree(arguments);
    }
    window.Show(showCommand);
    code = window.Run();
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
