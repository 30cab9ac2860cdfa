// The choices of one conversion, the three delimiter lists the user picks
// from, and the lenient number reader shared by everything the user types or
// the settings hold.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorbel {

// A delimiter of one or two control codes. secondCode 0: one code only.
// firstCode 0: no delimiter at all (the line delimiter "None").
struct DelimiterPair {
  std::int16_t firstCode = 0;
  std::int16_t secondCode = 0;

  friend bool operator==(const DelimiterPair&, const DelimiterPair&) = default;
};

// How the source's bytes become the text the scanner reads. Auto: by a byte
// order mark at its start (FF FE, FE FF: UTF-16; EF BB BF: UTF-8 with its
// mark kept apart), every byte as it stands without one. Bytes: every byte as
// it stands. The others are decoded to UTF-8 before the scanner: UTF-16, UTF-8
// (bytes that are none become U+FFFD) and the code pages from Windows1252 on.
enum class SourceEncoding : std::uint8_t {
  Auto,
  Bytes,
  Utf16Le,
  Utf16Be,
  Utf8,
  Windows1252,
  Windows1250,
  Windows1251,
  Iso8859_1,
  Iso8859_15,
  Cp850,
  Cp437,
};

// A single-byte code page of the list (Windows1252 to Cp437).
constexpr bool IsCodePage(SourceEncoding encoding) {
  return encoding >= SourceEncoding::Windows1252 && encoding <= SourceEncoding::Cp437;
}
// UTF-16 in either byte order.
constexpr bool IsUtf16(SourceEncoding encoding) {
  return encoding == SourceEncoding::Utf16Le || encoding == SourceEncoding::Utf16Be;
}
// Read as UTF-8 text that the scanner gets decoded: UTF-16, UTF-8, a code page.
constexpr bool IsDecoded(SourceEncoding encoding) {
  return encoding != SourceEncoding::Auto && encoding != SourceEncoding::Bytes;
}

// The names the command line takes for an encoding, in any case: the first
// name of each is the one it prints (the order of --help), the rest are
// aliases, as the WHATWG list and iconv spell them.
struct EncodingWord {
  std::string_view name;
  SourceEncoding encoding;
};
std::span<const EncodingWord> EncodingNames();
std::optional<SourceEncoding> EncodingFromName(std::string_view name);
// The first name: "windows-1252", "utf-16le", "auto".
std::string_view EncodingName(SourceEncoding encoding);
// How messages and labels name it: "Windows-1252", "UTF-16LE", "DOS 850";
// empty for Auto and Bytes.
std::string_view EncodingTitle(SourceEncoding encoding);

// The window's list of source encodings, by index; an index outside it
// gives Auto. SourceEncodingIndex is the index of an encoding, or -1 for one
// the list does not hold (Bytes, ISO-8859-1).
inline constexpr std::size_t kSourceEncodingItemCount = 10;
std::span<const std::string_view> SourceEncodingItems();
SourceEncoding SourceEncodingAt(int index);
int SourceEncodingIndex(SourceEncoding encoding);

// The fields per line of a source without a line delimiter, unless chosen:
// a constant of its own for the window's remembered choices, which need it
// at compile time.
inline constexpr std::int32_t kDefaultFieldsPerLine = 3;

struct ConversionOptions {
  std::filesystem::path fileFrom;
  std::filesystem::path fileTo;
  // CR LF, the first item of the field list; the line delimiter "None".
  DelimiterPair inFieldDelimiter{13, 10};
  DelimiterPair inLineDelimiter;
  std::int32_t fieldPerLine = kDefaultFieldsPerLine;
  std::string outLineDelimiter = "\r\n";
  bool forceDQ = false;
  // The line delimiter also ends the last field of a line (no field
  // delimiter after it); no effect with the line delimiter "None".
  bool separated = false;
  std::string colToRemove;
  std::string lineToRemove;
  SourceEncoding encoding = SourceEncoding::Auto;
  // A field that begins with a double quote runs to its closing quote, and
  // the delimiters inside it are text.
  bool quoted = false;
  // Between the fields of the CSV: ',', ';' or '\t'.
  char outFieldDelimiter = ',';
  // The CSV starts with the UTF-8 byte order mark.
  bool byteOrderMark = false;
};

// Lookups by list index; an index outside a table gives that table's
// fallback: (0, 0) for the input lists, CR LF for the output list.
DelimiterPair InFieldDelimiterAt(int index);
DelimiterPair InLineDelimiterAt(int index);
std::string OutLineDelimiterAt(int index);
// ',', ';' or '\t'; the comma outside the list.
char OutFieldDelimiterAt(int index);

// Item texts in index order, for filling the window's lists; the counts
// bound the list indexes the settings may hold.
inline constexpr std::size_t kInFieldDelimiterItemCount = 11;
inline constexpr std::size_t kInLineDelimiterItemCount = 10;
inline constexpr std::size_t kOutLineDelimiterItemCount = 4;
inline constexpr std::size_t kOutFieldDelimiterItemCount = 3;
std::span<const std::string_view> InFieldDelimiterItems();
std::span<const std::string_view> InLineDelimiterItems();
std::span<const std::string_view> OutLineDelimiterItems();
std::span<const std::string_view> OutFieldDelimiterItems();

// The words the command line takes for delimiters, in the order its help
// lists them. Every code of the window's input lists has one; (0, 0) is
// "none", which only a line delimiter can be. The first `kLineEndWords`
// also name the output line ends, in the output list's order.
struct DelimiterWord {
  std::string_view word;
  DelimiterPair pair;
};
std::span<const DelimiterWord> DelimiterWords();
inline constexpr std::size_t kLineEndWords = 4;

// A delimiter typed as codes: "A" or "A+B", decimal digits only, each code 1
// to 255 and never 34 (the double quote the CSV is made of). nullopt for
// anything else. DelimiterCodesText writes a pair back in that form.
std::optional<DelimiterPair> ReadDelimiterCodes(std::string_view text);
std::string DelimiterCodesText(DelimiterPair pair);

// True exactly when both pairs are identical (also when both are (0, 0)).
bool DelimitersConflict(DelimiterPair field, DelimiterPair line);

// The lenient reader: blanks (space, tab, line feed) are ignored wherever
// they stand, the longest leading decimal number (sign, digits, optional
// period and digits; ".5" holds none) is read, nothing readable gives 0, and the value is rounded
// to the nearest integer with halves going to the even neighbour. No exponents and no radix
// prefixes: "1e3" reads as 1, "0x10" as 0.
//
// ReadNumberExact gives nullopt when the rounded value does not fit in 32
// bits; ReadNumber saturates instead. The small-number form does the first
// for 16 bits (stored list indexes and the check box state).
std::optional<std::int32_t> ReadNumberExact(std::string_view text);
std::int32_t ReadNumber(std::string_view text);
std::optional<std::int16_t> ReadSmallNumberExact(std::string_view text);

// A file name as the messages show it: the native bytes on POSIX, UTF-8 on
// Windows, never quoted or trimmed.
std::string PathText(const std::filesystem::path& path);

}  // namespace vorbel
