// What a Windows console is handed: UTF-8 messages as whole wide
// characters, however the bytes were cut up on their way.
#ifdef _WIN32

#include "vorbel/cli/console_output.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "vorbel/os/standard_streams.h"
#include "vorbel/os/windows_api.h"

namespace vorbel::cli {
namespace {

// Collects the wide text a WideTextBuffer passes on, so that tests can check both the joined text
// and its division into writes. The tests stream UTF-8 bytes through a std::ostream on top of the
// buffer: cut in two, malformed, or long and never flushed. A last test swaps the process's
// standard input handle to see what counts as a console.
struct Recorded {
  std::vector<std::wstring> writes;
  std::wstring Joined() const {
    std::wstring all;
    for (const std::wstring& write : writes) all += write;
    return all;
  }
};

// The writer holds a reference, so `recorded` must outlive the buffer, whose end may still write.
WideTextBuffer::WideWriter RecordInto(Recorded& recorded) {
  return [&recorded](std::wstring_view text) { recorded.writes.emplace_back(text); };
}

TEST(WideTextBuffer, CutSequencesWaitForTheirRest) {
  // "Résumé – März 😀": two, three and four bytes per letter.
  const std::string text = "R\xC3\xA9sum\xC3\xA9 \xE2\x80\x93 M\xC3\xA4rz \xF0\x9F\x98\x80\n";
  // Both parts are never empty. A cut of 2 sends "R\xC3" first, and the flush must hold back \xC3
  // until \xA9 arrives.
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    Recorded recorded;
    {
      WideTextBuffer buffer(RecordInto(recorded));
      std::ostream stream(&buffer);
      stream << text.substr(0, cut) << std::flush;
      stream << text.substr(cut) << std::flush;
    }
    EXPECT_EQ(recorded.Joined(), L"R\u00E9sum\u00E9 \u2013 M\u00E4rz \U0001F600\n") << cut;
    for (const std::wstring& write : recorded.writes) {
      EXPECT_EQ(write.find(L'\uFFFD'), std::wstring::npos) << cut;
    }
  }
}

TEST(WideTextBuffer, BytesThatAreNoUtf8DoNotStopTheText) {
  Recorded recorded;
  {
    WideTextBuffer buffer(RecordInto(recorded));
    std::ostream stream(&buffer);
    // The literals are split because b and c are hex digits: "\xFFb" would be read as one escape.
    stream << "a\xFF"
              "b\x80"
              "c"
           << std::flush;
    EXPECT_EQ(recorded.Joined(), L"a\uFFFDb\uFFFDc");
    // A cut sequence at the very end is passed on when the stream ends.
    stream << "d\xE2\x80";
  }
  EXPECT_EQ(recorded.Joined().substr(0, 6), L"a\uFFFDb\uFFFDcd");
  // At least one U+FFFD must stand for the cut sequence, but how many is left open.
  EXPECT_GT(recorded.Joined().size(), 6u);
  EXPECT_EQ(recorded.Joined().find_first_not_of(L'\uFFFD', 6), std::wstring::npos);
}

TEST(WideTextBuffer, LongTextWithoutFlushStillArrivesWhole) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "\xC3\xA4";  // "ä", cut at every buffer boundary
  Recorded recorded;
  {
    WideTextBuffer buffer(RecordInto(recorded));
    std::ostream stream(&buffer);
    for (const char c : text) stream.put(c);
  }
  EXPECT_EQ(recorded.Joined(), std::wstring(3000, L'\u00E4'));
  // More than one write shows that text left before the buffer's end.
  EXPECT_GT(recorded.writes.size(), 1u);
}

TEST(IsConsole, NulFilesAndPipesAreNoConsole) {
  const HANDLE saved = ::GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  ::SetStdHandle(STD_INPUT_HANDLE, nul);
  // NUL is a character device as a console is, so the file type alone cannot tell them apart.
  EXPECT_FALSE(os::IsConsole(os::StandardStream::Input));
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
  ::SetStdHandle(STD_INPUT_HANDLE, read);
  EXPECT_FALSE(os::IsConsole(os::StandardStream::Input));
  ::SetStdHandle(STD_INPUT_HANDLE, saved);
  ::CloseHandle(read);
  ::CloseHandle(write);
  ::CloseHandle(nul);
}

}  // namespace
}  // namespace vorbel::cli

#endif
