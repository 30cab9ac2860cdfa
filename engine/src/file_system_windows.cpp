// The Windows side of the file layer: wide-character API only, so a name is
// used exactly as typed, whatever the code page.
#ifdef _WIN32
#error "the Windows file layer is not written yet"
#endif
