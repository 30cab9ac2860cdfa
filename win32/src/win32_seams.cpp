/*
 * Carries out the window's dialogs, message boxes, link opening, text conversions, stored
 * settings, input box and timer through Win32 calls. Callers pass UTF-8: the text handed to the
 * system is widened first, and wide results are turned back into UTF-8 on the way out. The input
 * box has no resource script: AskText builds a dialog template in memory and shares an
 * InputBoxState with InputBoxProc while the box is open. The timer keeps its callback between
 * Start and Fire, and the window that receives WM_TIMER has to call Fire.
 */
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

// Each caption and pattern ends in a null and one more null closes the list, so "Text" with
// "*.txt" becomes Text\0*.txt\0\0. An empty caption or pattern would put two nulls together and
// end the list early.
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
  // The converted strings are named locals because the dialog structure holds bare pointers into
  // them until GetOpenFileNameW returns.
  const std::wstring wideTitle = WideFromUtf8(title);
  const std::wstring filterList = FilterList(filters);
  const std::wstring initial = WideFromUtf8(initialName);
  // The extra element keeps a terminating null even for an oversized name: 40000 characters get a
  // buffer of 40001. The zero fill terminates shorter ones, as copy adds no null.
  std::vector<wchar_t> fileName(std::max(kFileNameCapacity, initial.size() + 1), L'\0');
  initial.copy(fileName.data(), initial.size());

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner_;
  dialog.lpstrFilter = filterList.c_str();
  // Filters count from 1; 0 would select the custom filter, which is not set here.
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

// Any answer but Yes is false, including the 0 returned when the box cannot be shown.
bool Win32MessageBoxes::AskYesNo(std::string_view question) {
  return MessageBoxW(owner_, WideFromUtf8(question).c_str(), Caption().c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) == IDYES;
}

bool ShellUrlOpener::Open(std::string_view address) {
  // The shell's own choice of browser, in a window of its own.
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"open", WideFromUtf8(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW returns a number dressed as a handle: values up to 32 are error codes.
  return result > 32;
}

// Building the path from wide characters keeps names the narrow code page cannot hold.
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
  // Tells whether the last size goes on repeating, which Windows marks with a 0 and GroupDigits
  // assumes by default.
  bool repeats = false;
  for (const wchar_t* at = grouping; *at != L'\0'; ++at) {
    // Stores the size as a number, not as a digit character; semicolons match neither test and are
    // skipped.
    if (*at >= L'1' && *at <= L'9') sizes += static_cast<char>(*at - L'0');
    if (*at == L'0') repeats = true;
  }
  // Without the 0, a last group too long for any count to fill stops the repetition. With a comma,
  // 1234567 reads 1234,567 for "3", but 12,34,567 for "3;2;0".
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

namespace {

constexpr WORD kPromptId = 100;
constexpr WORD kEditId = 101;

// Carries the prompt and initial text in and the typed text out; text changes only on OK. It lives
// on AskText's stack, which is enough because the modal call returns after the box has closed.
struct InputBoxState {
  std::wstring prompt;
  std::wstring text;
};

// Appends one item of a dialog template: its header, then class, caption
// and no creation data, each aligned as the dialog manager reads them.
void AddItem(std::vector<WORD>& dialog, DWORD style, short x, short y, short cx, short cy, WORD id,
             WORD atom, const wchar_t* caption) {
  while (dialog.size() % 2 != 0) dialog.push_back(0);  // DWORD alignment
  DLGITEMTEMPLATE item{};
  item.style = style | WS_CHILD | WS_VISIBLE;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.id = id;
  const auto* words = reinterpret_cast<const WORD*>(&item);
  // The structure is 18 bytes, so nine words are copied. The header and its strings fill 32 words;
  // the first item takes 13 and ends at 45, so the next gets one word of padding.
  dialog.insert(dialog.end(), words, words + sizeof item / sizeof(WORD));
  // Announces that a predefined class atom follows instead of a class name.
  dialog.push_back(0xFFFF);
  dialog.push_back(atom);
  for (const wchar_t* c = caption; *c != L'\0'; ++c) dialog.push_back(static_cast<WORD>(*c));
  dialog.push_back(0);
  dialog.push_back(0);
}

// Messages that arrive before WM_INITDIALOG find a null state, so only branches that run after it
// may use the pointer.
INT_PTR CALLBACK InputBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      state = reinterpret_cast<InputBoxState*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SetDlgItemTextW(dialog, kPromptId, state->prompt.c_str());
      SetDlgItemTextW(dialog, kEditId, state->text.c_str());
      SendDlgItemMessageW(dialog, kEditId, EM_SETSEL, 0, -1);
      // TRUE lets the system set the focus to the first tab stop, the edit box, where typing
      // replaces the selected text.
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        HWND edit = GetDlgItem(dialog, kEditId);
        // The length leaves out the null, so five characters need a buffer of six; the resize then
        // cuts the text to what was actually copied.
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        state->text = std::move(text);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      // Escape and the caption's close button arrive here too, as the dialog manager turns both
      // into IDCANCEL.
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

std::optional<std::string> Win32InputBox::AskText(std::string_view prompt,
                                                  std::string_view initialText) {
  // Dialog units: the box grows with the font, so the prompt's three lines
  // fit at every DPI.
  std::vector<WORD> dialog;
  DLGTEMPLATE header{};
  header.style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  // Must equal the number of AddItem calls below, since the dialog manager reads exactly this many
  // items.
  header.cdit = 4;
  header.cx = 220;
  header.cy = 86;
  const auto* words = reinterpret_cast<const WORD*>(&header);
  dialog.insert(dialog.end(), words, words + sizeof header / sizeof(WORD));
  dialog.push_back(0);  // no menu
  dialog.push_back(0);  // the dialog class
  for (const wchar_t c : WideFromUtf8(kApplicationTitle)) dialog.push_back(static_cast<WORD>(c));
  dialog.push_back(0);
  // Point size and typeface are present because DS_SETFONT is set; without that style they must
  // go.
  dialog.push_back(8);  // point size
  for (const wchar_t* c = L"MS Shell Dlg"; *c != L'\0'; ++c)
    dialog.push_back(static_cast<WORD>(*c));
  dialog.push_back(0);
  AddItem(dialog, SS_LEFT | SS_NOPREFIX, 7, 7, 206, 34, kPromptId, 0x0082, L"");
  AddItem(dialog, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 44, 206, 14, kEditId, 0x0081, L"");
  AddItem(dialog, BS_DEFPUSHBUTTON | WS_TABSTOP, 109, 65, 50, 14, IDOK, 0x0080, L"OK");
  AddItem(dialog, BS_PUSHBUTTON | WS_TABSTOP, 163, 65, 50, 14, IDCANCEL, 0x0080, L"Cancel");

  InputBoxState state{WideFromUtf8(prompt), WideFromUtf8(initialText)};
  const INT_PTR answer = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner_,
      InputBoxProc, reinterpret_cast<LPARAM>(&state));
  // A box that could not be created returns 0 or -1 and so counts as cancelled.
  if (answer != IDOK) return std::nullopt;
  return Utf8FromWide(state.text);
}

// Starting again with the same window and id replaces the pending timer, so delay and callback
// both begin anew.
void Win32Timer::Start(std::chrono::milliseconds delay, std::function<void()> due) {
  due_ = std::move(due);
  SetTimer(window_, id_, static_cast<UINT>(delay.count()), nullptr);
}

// KillTimer leaves a WM_TIMER already in the queue; clearing the callback makes the late Fire do
// nothing.
void Win32Timer::Cancel() {
  KillTimer(window_, id_);
  due_ = nullptr;
}

void Win32Timer::Fire() {
  // Windows timers repeat until killed, so this makes it fire once.
  KillTimer(window_, id_);
  // The call may start the timer again.
  auto due = std::move(due_);
  // Emptied before the call, since clearing afterwards would drop a callback that the call itself
  // had just set through Start.
  due_ = nullptr;
  if (due) due();
}

}  // namespace vorbel::win32
