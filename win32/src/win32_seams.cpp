#include "vorbel/win32/win32_seams.h"

#include <commdlg.h>
#include <shellapi.h>

#include <climits>
#include <vector>

#include "vorbel/win32/text.h"

namespace vorbel::win32 {

namespace {

// Room for the longest path Windows takes, whatever the initial name was.
constexpr std::size_t kFileNameCapacity = 32768;

std::wstring Caption() { return WideFromUtf8(kApplicationTitle); }

}  // namespace

std::wstring FilterList(std::span<const FileFilter> filters) {
  std::wstring list;
  for (const FileFilter& filter : filters) {
    list += WideFromUtf8(filter.caption);
    list += L'\0';
    list += WideFromUtf8(filter.pattern);
    list += L'\0';
  }
  list += L'\0';
  return list;
}

std::optional<std::string> Win32FileDialog::AskFileName(std::string_view title,
                                                        std::span<const FileFilter> filters,
                                                        std::string_view initialName) {
  const std::wstring wideTitle = WideFromUtf8(title);
  const std::wstring filterList = FilterList(filters);
  const std::wstring initial = WideFromUtf8(initialName);
  std::vector<wchar_t> fileName(std::max(kFileNameCapacity, initial.size() + 1), L'\0');
  initial.copy(fileName.data(), initial.size());

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner_;
  dialog.lpstrFilter = filterList.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = fileName.data();
  dialog.nMaxFile = static_cast<DWORD>(fileName.size());
  dialog.lpstrTitle = wideTitle.c_str();
  dialog.Flags = kOpenFileFlags;
  if (GetOpenFileNameW(&dialog)) return Utf8FromWide(fileName.data());
  // No extended error means the user cancelled; a dialog that could not
  // open (an initial name it refuses, say) counts as the initial name chosen.
  if (CommDlgExtendedError() == 0) return std::nullopt;
  return std::string(initialName);
}

void Win32MessageBoxes::Warn(std::string_view text) {
  MessageBoxW(owner_, WideFromUtf8(text).c_str(), Caption().c_str(), MB_OK | MB_ICONEXCLAMATION);
}

bool Win32MessageBoxes::AskYesNo(std::string_view question) {
  return MessageBoxW(owner_, WideFromUtf8(question).c_str(), Caption().c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) == IDYES;
}

bool ShellUrlOpener::Open(std::string_view address) {
  // The shell's own choice of browser, in a window of its own.
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"open", WideFromUtf8(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

std::filesystem::path Win32TextCodec::PathFromText(std::string_view text) const {
  return std::filesystem::path(WideFromUtf8(text));
}

std::string Win32TextCodec::BytesFromText(std::string_view text) const {
  return CodePageFromUtf8(text);
}

std::string Win32TextCodec::TextFromMessage(std::string_view bytes) const {
  return Utf8FromMessage(bytes);
}

std::string Win32TextCodec::TextFromCount(std::int64_t count) const {
  wchar_t separator[8] = {};
  wchar_t grouping[16] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STHOUSAND, separator, 8) == 0 ||
      GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SGROUPING, grouping, 16) == 0) {
    return std::to_string(count);
  }
  // "3;0" is groups of three throughout, "3;2;0" three then twos, "3" one
  // group of three alone.
  std::string sizes;
  bool repeats = false;
  for (const wchar_t* at = grouping; *at != L'\0'; ++at) {
    if (*at >= L'1' && *at <= L'9') sizes += static_cast<char>(*at - L'0');
    if (*at == L'0') repeats = true;
  }
  if (!repeats && !sizes.empty()) sizes += static_cast<char>(CHAR_MAX);
  return GroupDigits(count, Utf8FromWide(separator), sizes);
}

std::string RegistrySettingsStore::ReadSetting(std::string_view section, std::string_view key,
                                               std::string_view defaultText) const {
  const auto stored = registry_.Read(WideFromUtf8(section), WideFromUtf8(key));
  return stored ? Utf8FromWide(*stored) : std::string(defaultText);
}

void RegistrySettingsStore::WriteSetting(std::string_view section, std::string_view key,
                                         std::string_view text) {
  registry_.Write(WideFromUtf8(section), WideFromUtf8(key), WideFromUtf8(text));
}

}  // namespace vorbel::win32
