// What every program of the Win32 layer carries (this test program has the
// same resources as vorbel.exe), and the texts its view hands the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorbel/engine/version.h"
#include "vorbel/os/windows_api.h"
#include "vorbel/win32/text.h"
#include "vorbel/win32/win32_seams.h"
#include "vorbel/window/control_table.h"
// After windows.h, which they need.
#include <commctrl.h>

namespace vorbel::win32 {
namespace {

std::wstring VersionString(const std::vector<char>& record, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueW(record.data(), path.c_str(), &value, &length) || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(ProgramResources, VersionRecordHoldsTheBuildsValues) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const DWORD size = GetFileVersionInfoSizeW(self, nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> record(size);
  ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, record.data()));
  EXPECT_EQ(VersionString(record, L"ProductName"), WideFromUtf8(build::kProductName));
  EXPECT_EQ(VersionString(record, L"CompanyName"), WideFromUtf8(build::kCompanyName));
  EXPECT_EQ(VersionString(record, L"LegalCopyright"), WideFromUtf8(build::kLegalNotice));
  EXPECT_EQ(VersionString(record, L"Comments"), WideFromUtf8(build::kComments));
  EXPECT_EQ(VersionString(record, L"ProductVersion"), WideFromUtf8(build::kVersionText));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), static_cast<WORD>(build::kVersionMajor));
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), static_cast<WORD>(build::kVersionMinor));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), static_cast<WORD>(build::kVersionRevision));
}

TEST(ProgramResources, ManifestAsksForCommonControlsSixAndPerMonitorDpi) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(nullptr, found))),
                             SizeofResource(nullptr, found));
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2"), std::string::npos);
  // And the system took it: Wine knows no second version of per-monitor
  // awareness, so only the awareness itself is compared.
  EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
            DPI_AWARENESS_PER_MONITOR_AWARE);
}

TEST(ProgramResources, IconComesInEverySizeFromSixteenToTwoHundredFiftySix) {
  for (const int size : {16, 20, 24, 32, 40, 48, 64, 256}) {
    auto icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP picture{};
    GetObjectW(info.hbmColor, sizeof picture, &picture);
    EXPECT_EQ(picture.bmWidth, size);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

// Wine's code page follows the Linux locale; the tests are written for
// Windows-1252, which it is for the C and English locales.
TEST(Win32TextCodec, RemovalTextsBecomeOneByteACharacterOfTheCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "code page " << GetACP();
  const Win32TextCodec codec;
  EXPECT_EQ(codec.BytesFromText("F1=Zo\xc3\xab, F2<>\xe2\x82\xac"), "F1=Zo\xeb, F2<>\x80");
  // A character the code page lacks matches no byte of a source.
  EXPECT_EQ(codec.BytesFromText("\xd0\x96"), "?");
  // Messages: file names come as UTF-8, removal items in the code page.
  EXPECT_EQ(codec.TextFromMessage("The file R\xc3\xa9sum\xc3\xa9.txt does not exist."),
            "The file R\xc3\xa9sum\xc3\xa9.txt does not exist.");
  EXPECT_EQ(codec.TextFromMessage("Zo\xeb"), "Zo\xc3\xab");
  EXPECT_EQ(codec.PathFromText("R\xc3\xa9sum\xc3\xa9 \xe2\x80\x93 \xd0\x96.txt").wstring(),
            L"R\u00e9sum\u00e9 \u2013 \u0416.txt");
}

}  // namespace
}  // namespace vorbel::win32

namespace vorbel::win32 {
namespace {

// The build names the program by the host's path; under Wine that is a Unix
// path, which Wine itself turns into a Windows one.
std::wstring WindowProgram() {
  const std::string built = VORBEL_WINDOW_PROGRAM;
  if (!built.starts_with('/')) return WideFromUtf8(built);
  using DosName = wchar_t*(__cdecl*)(const char*);
  const auto proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name");
  if (proc == nullptr) return WideFromUtf8(built);
  wchar_t* name = reinterpret_cast<DosName>(reinterpret_cast<void (*)()>(proc))(built.c_str());
  if (name == nullptr) return WideFromUtf8(built);
  std::wstring path = name;
  HeapFree(GetProcessHeap(), 0, name);
  return path;
}

struct Search {
  DWORD process;
  HWND window;
};

HWND MainWindowOf(DWORD process) {
  Search search{process, nullptr};
  EnumWindows(
      [](HWND window, LPARAM found) -> BOOL {
        auto& wanted = *reinterpret_cast<Search*>(found);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (owner != wanted.process || std::wstring(name) != L"VorbelMainWindow") return TRUE;
        wanted.window = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.window;
}

// vorbel.exe itself: it starts with its window and ends when the window is
// closed, with exit code 0 and the user's choices as they were.
// What the user's store holds; the program must leave it as it was.
std::vector<std::optional<std::wstring>> StoredChoices() {
  const RegistryStore store;
  std::vector<std::optional<std::wstring>> values;
  for (const auto& [section, key] : {std::pair{L"FileName", L"From"},
                                     {L"FileName", L"To"},
                                     {L"InFile", L"FieldDelimiter"},
                                     {L"InFile", L"LineDelimiter"},
                                     {L"InFile", L"FieldPerLine"},
                                     {L"OutFile", L"LineDelimiter"},
                                     {L"OutFile", L"ForceDQ"},
                                     {L"OutFile", L"ColToRemove"},
                                     {L"OutFile", L"LineToRemove"}}) {
    values.push_back(store.Read(section, key));
  }
  return values;
}

TEST(WindowProgram, StartsShowsTheWindowAndEndsWhenItClosesSavingNothing) {
  const auto before = StoredChoices();
  std::wstring commandLine = L"\"" + WindowProgram() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &started))
      << GetLastError();
  WaitForInputIdle(started.hProcess, 10000);
  HWND window = nullptr;
  for (int attempt = 0; attempt < 200 && window == nullptr; ++attempt) {
    window = MainWindowOf(started.dwProcessId);
    if (window == nullptr) Sleep(50);
  }
  ASSERT_NE(window, nullptr);
  wchar_t title[32] = {};
  GetWindowTextW(window, title, 32);
  EXPECT_STREQ(title, L"VORBEL");
  EXPECT_TRUE(IsWindowVisible(window));
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(started.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(started.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  EXPECT_EQ(StoredChoices(), before);
}

// The text of another process's control: WM_GETTEXT crosses processes,
// where GetWindowText only reads captions.
std::wstring ControlText(HWND window, MainControl control) {
  HWND box = GetDlgItem(window, 100 + static_cast<int>(control));
  wchar_t text[1024] = {};
  SendMessageW(box, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return text;
}

// As the shell's "Open with" starts it.
TEST(WindowProgram, StartsWithAFileHandedToItAsTheSource) {
  const auto before = StoredChoices();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      (L"vorbel-open-with-" + std::to_wstring(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path source = folder / L"sales 2024.tsv";
  { std::ofstream(source) << "a\tb\n"; }
  std::wstring commandLine = L"\"" + WindowProgram() + L"\" \"" + source.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &started))
      << GetLastError();
  WaitForInputIdle(started.hProcess, 10000);
  HWND window = nullptr;
  for (int attempt = 0; attempt < 200 && window == nullptr; ++attempt) {
    window = MainWindowOf(started.dwProcessId);
    if (window == nullptr) Sleep(50);
  }
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ControlText(window, MainControl::TextFileFrom), source.wstring());
  EXPECT_EQ(ControlText(window, MainControl::TextFileTo), (folder / L"sales 2024.csv").wstring());
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(started.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  EXPECT_EQ(StoredChoices(), before);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace vorbel::win32
