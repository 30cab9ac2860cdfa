// One window class per window, its object reached through GWLP_USERDATA.
#pragma once

#include "vorbel/os/windows_api.h"

namespace vorbel::win32 {

// Registers the class `name` with the program's icon. A second window of
// the class registers it again, which fails harmlessly.
void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure);

// The window procedure of a class whose window object is CreateWindowExW's
// parameter. The object is found through GWLP_USERDATA from WM_NCCREATE on;
// after WM_NCDESTROY it forgets its handles and no message reaches it, so a
// window destroyed before its object never calls into a dead control.
// `Window` names this a friend and has Attach(HWND), Handle(...) and Detach().
template <typename Window>
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->Attach(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  const LRESULT result = self->Handle(message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->Detach();
  }
  return result;
}

}  // namespace vorbel::win32
