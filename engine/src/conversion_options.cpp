/*
 * Maps the choices a user makes in lists, on the command line or as typed numbers to the delimiter
 * codes, line ends, encodings and integers a conversion uses, and back to text. Nearly all of it
 * is lookup in constant tables, where a position is the stored meaning, so entries may be appended
 * but not reordered. Compile-time checks tie the delimiter lists to the command line's words.
 * Indexes outside a table fall back to a default instead of failing, while typed names and codes
 * that don't match give nullopt. The number readers share one rounding parser and differ only in
 * how they treat a value too large for their type.
 */
#include "vorbel/engine/conversion_options.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace vorbel {
namespace {

struct InputItem {
  std::string_view text;
  DelimiterPair pair;
};

// "TAB (11)" is code 11, as the item says. The items after "ETX (3)" came
// later, for separated files; appended, so every stored index keeps its item.
constexpr std::array<InputItem, kInFieldDelimiterItemCount> kInField{{
    {"CR LF (13 10)", {13, 10}},
    {"LF CR (10 13)", {10, 13}},
    {"CR (13)", {13, 0}},
    {"LF (10)", {10, 0}},
    {"TAB (11)", {11, 0}},
    {"ESC (27)", {27, 0}},
    {"ETX (3)", {3, 0}},
    {"TAB (9)", {9, 0}},
    {"Semicolon (59)", {59, 0}},
    {"Comma (44)", {44, 0}},
    {"Pipe (124)", {124, 0}},
}};

// Item 0 stands for no line delimiter, so the real delimiters start at index 1.
constexpr std::array<InputItem, kInLineDelimiterItemCount> kInLine{{
    {"None", {0, 0}},
    {"CR LF (13 10)", {13, 10}},
    {"LF CR (10 13)", {10, 13}},
    {"CR (13)", {13, 0}},
    {"LF (10)", {10, 0}},
    {"TAB (11)", {11, 0}},
    {"ESC (27)", {27, 0}},
    {"ETX (3)", {3, 0}},
    {"FF (12)", {12, 0}},
    {"RS (30)", {30, 0}},
}};

// Runs parallel to kOutLineTexts, and in the same order as the first words of kWords; the second
// match is checked at compile time below.
constexpr std::array<std::string_view, kOutLineDelimiterItemCount> kOutLineTerminators{
    "\r\n", "\n\r", "\r", "\n"};

// The command line's names for the codes; "tab" is the real tab, and the
// lists' "TAB (11)" is "vt".
constexpr std::array<DelimiterWord, 15> kWords{{
    {"crlf", {13, 10}},
    {"lfcr", {10, 13}},
    {"cr", {13, 0}},
    {"lf", {10, 0}},
    {"tab", {9, 0}},
    {"vt", {11, 0}},
    {"esc", {27, 0}},
    {"etx", {3, 0}},
    {"ff", {12, 0}},
    {"rs", {30, 0}},
    {"us", {31, 0}},
    {"semicolon", {59, 0}},
    {"comma", {44, 0}},
    {"pipe", {124, 0}},
    {"none", {0, 0}},
}};

template <std::size_t N>
constexpr bool EveryItemHasAWord(const std::array<InputItem, N>& items) {
  // Compares the pairs, not the wording: "TAB (11)" passes because "vt" carries the same code 11.
  // The test for empty text catches a list whose size constant was raised without adding an entry,
  // since the missing element is then value-initialised.
  for (const InputItem& item : items) {
    if (item.text.empty()) return false;
    bool named = false;
    for (const DelimiterWord& word : kWords) named = named || word.pair == item.pair;
    if (!named) return false;
  }
  return true;
}
static_assert(EveryItemHasAWord(kInField) && EveryItemHasAWord(kInLine));

// The first kLineEndWords words must be the output line ends in list order, so that a word's
// position there is also a valid output index. Inserting a word among them breaks the build here.
constexpr bool LineEndWordsMatchTheOutputList() {
  for (std::size_t i = 0; i < kLineEndWords; ++i) {
    const DelimiterPair pair = kWords[i].pair;
    const std::string_view end = kOutLineTerminators[i];
    // A second code of 0 means a one-byte delimiter: "cr" is {13, 0} and must match a terminator
    // of size 1, "crlf" one of size 2.
    const std::size_t size = pair.secondCode == 0 ? 1 : 2;
    if (end.size() != size || end[0] != pair.firstCode ||
        (size == 2 && end[1] != pair.secondCode)) {
      return false;
    }
  }
  return kLineEndWords == kOutLineTerminators.size();
}
static_assert(LineEndWordsMatchTheOutputList());

// Pulls the texts out into an array of their own, because the item functions return spans of
// string_view and need them contiguous. The arrays built from it have static storage, so those
// spans stay valid for the whole run.
template <std::size_t N>
constexpr std::array<std::string_view, N> Texts(const std::array<InputItem, N>& items) {
  std::array<std::string_view, N> texts{};
  for (std::size_t i = 0; i < N; ++i) texts[i] = items[i].text;
  return texts;
}

constexpr auto kInFieldTexts = Texts(kInField);
constexpr auto kInLineTexts = Texts(kInLine);
constexpr std::array<std::string_view, kOutLineDelimiterItemCount> kOutLineTexts{
    "CR LF (13 10)", "LF CR (10 13)", "CR (13)", "LF (10)"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the leading number (digits first: ".5" holds none), rounded half to even, as a 64-bit value
// that saturates far outside the 32-bit range, so callers can tell an overflow.
std::int64_t ReadRounded(std::string_view text) {
  // Once the value reaches 2^40 further digits are consumed but no longer added. The last step
  // taken starts below 2^40, so the result stays under about 1.1e13: no 64-bit overflow, yet still
  // far outside 32 bits.
  constexpr std::int64_t kCap = std::int64_t{1} << 40;
  std::size_t i = 0;
  const auto skip = [&] {
    while (i < text.size() && IsBlank(text[i])) ++i;
  };
  skip();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
    skip();
  }
  std::int64_t whole = 0;
  bool anyDigit = false;
  // Blanks are skipped after every digit, so "1 2" reads as 12. The first other character ends the
  // number without an error: "12abc" gives 12.
  while (i < text.size() && IsDigit(text[i])) {
    anyDigit = true;
    if (whole < kCap) whole = whole * 10 + (text[i] - '0');
    ++i;
    skip();
  }
  int firstFraction = -1;  // the digit that decides the rounding
  bool laterNonZero = false;
  // The point counts only when a digit follows, blanks allowed between: "7." and "7.x" both give
  // 7.
  if (anyDigit && i < text.size() && text[i] == '.') {
    std::size_t j = i + 1;
    while (j < text.size() && IsBlank(text[j])) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      i = j;
      while (i < text.size() && IsDigit(text[i])) {
        anyDigit = true;
        if (firstFraction < 0) {
          firstFraction = text[i] - '0';
        } else if (text[i] != '0') {
          laterNonZero = true;
        }
        ++i;
        skip();
      }
    }
  }
  if (!anyDigit) return 0;
  // A leading 5 is an exact half only if all later digits are 0; then just an odd whole moves up.
  // "2.5" gives 2, "3.5" gives 4 and "2.501" gives 3. The sign is applied afterwards, so "-3.5"
  // gives -4.
  if (firstFraction > 5 || (firstFraction == 5 && (laterNonZero || whole % 2 == 1))) {
    whole += 1;
  }
  return negative ? -whole : whole;
}

}  // namespace

DelimiterPair InFieldDelimiterAt(int index) {
  if (index < 0 || index >= static_cast<int>(kInField.size())) return {};
  return kInField[static_cast<std::size_t>(index)].pair;
}

// Index 0, the "None" item, takes the same path as an index out of range.
DelimiterPair InLineDelimiterAt(int index) {
  if (index < 1 || index >= static_cast<int>(kInLine.size())) return {};
  return kInLine[static_cast<std::size_t>(index)].pair;
}

// Index 0 and anything out of range give CR LF, which is also the table's first entry.
std::string OutLineDelimiterAt(int index) {
  if (index < 1 || index >= static_cast<int>(kOutLineTerminators.size())) return "\r\n";
  return std::string(kOutLineTerminators[static_cast<std::size_t>(index)]);
}

// The characters a spreadsheet parts its CSV fields with, by its list
// separator.
constexpr std::array<std::string_view, kOutFieldDelimiterItemCount> kOutFieldTexts{
    "Comma (44)", "Semicolon (59)", "TAB (9)"};
// Parallel to kOutFieldTexts: a new separator needs an entry at the same position in both.
constexpr std::array<char, kOutFieldDelimiterItemCount> kOutFieldCodes{',', ';', '\t'};

char OutFieldDelimiterAt(int index) {
  if (index < 1 || index >= static_cast<int>(kOutFieldCodes.size())) return ',';
  return kOutFieldCodes[static_cast<std::size_t>(index)];
}

std::span<const std::string_view> InFieldDelimiterItems() { return kInFieldTexts; }
std::span<const std::string_view> InLineDelimiterItems() { return kInLineTexts; }
std::span<const std::string_view> OutLineDelimiterItems() { return kOutLineTexts; }
std::span<const std::string_view> OutFieldDelimiterItems() { return kOutFieldTexts; }
std::span<const DelimiterWord> DelimiterWords() { return kWords; }

// Only identical pairs conflict. Pairs that merely share a first code, such as CR for fields and
// CR LF for lines, are told apart by the byte that follows.
bool DelimitersConflict(DelimiterPair field, DelimiterPair line) { return field == line; }

namespace {

using E = SourceEncoding;

// The first name of each encoding in the order --help lists them, then the
// aliases. ISO-8859-1 and latin1 are iconv's page (0x80 to 0x9F the C1
// controls), not the WHATWG list's other name for Windows-1252.
constexpr std::array<EncodingWord, 38> kEncodingNames{{
    {"auto", E::Auto},
    {"bytes", E::Bytes},
    {"utf-8", E::Utf8},
    {"utf-16le", E::Utf16Le},
    {"utf-16be", E::Utf16Be},
    {"windows-1252", E::Windows1252},
    {"windows-1250", E::Windows1250},
    {"windows-1251", E::Windows1251},
    {"iso-8859-1", E::Iso8859_1},
    {"iso-8859-15", E::Iso8859_15},
    {"cp850", E::Cp850},
    {"cp437", E::Cp437},
    {"utf8", E::Utf8},
    {"unicode-1-1-utf-8", E::Utf8},
    {"utf16le", E::Utf16Le},
    {"utf16be", E::Utf16Be},
    {"cp1252", E::Windows1252},
    {"x-cp1252", E::Windows1252},
    {"cp1250", E::Windows1250},
    {"x-cp1250", E::Windows1250},
    {"cp1251", E::Windows1251},
    {"x-cp1251", E::Windows1251},
    {"latin1", E::Iso8859_1},
    {"l1", E::Iso8859_1},
    {"iso8859-1", E::Iso8859_1},
    {"iso_8859-1", E::Iso8859_1},
    {"cp819", E::Iso8859_1},
    {"latin9", E::Iso8859_15},
    {"latin-9", E::Iso8859_15},
    {"l9", E::Iso8859_15},
    {"iso8859-15", E::Iso8859_15},
    {"iso_8859-15", E::Iso8859_15},
    {"ibm850", E::Cp850},
    {"850", E::Cp850},
    {"cp-850", E::Cp850},
    {"ibm437", E::Cp437},
    {"437", E::Cp437},
    {"cp-437", E::Cp437},
}};

// Each text belongs to the code at the same index in kSourceEncodingCodes. Bytes and ISO-8859-1
// have no item here, though the command line's names reach them.
constexpr std::array<std::string_view, kSourceEncodingItemCount> kSourceEncodingTexts{
    "Automatic",
    "UTF-8",
    "UTF-16 LE",
    "UTF-16 BE",
    "Windows-1252 (Western)",
    "Windows-1250 (Central European)",
    "Windows-1251 (Cyrillic)",
    "ISO-8859-15",
    "DOS 850",
    "DOS 437"};
constexpr std::array<SourceEncoding, kSourceEncodingItemCount> kSourceEncodingCodes{
    E::Auto,        E::Utf8,        E::Utf16Le,    E::Utf16Be, E::Windows1252,
    E::Windows1250, E::Windows1251, E::Iso8859_15, E::Cp850,   E::Cp437};

}  // namespace

std::span<const EncodingWord> EncodingNames() { return kEncodingNames; }

// Only capitals A to Z of the given name are folded, independent of the locale, so the names in
// the table must be lower case. The sizes are compared first, which keeps std::equal within the
// shorter text.
std::optional<SourceEncoding> EncodingFromName(std::string_view name) {
  const auto same = [name](std::string_view known) {
    return known.size() == name.size() &&
           std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
             return a == ((b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b);
           });
  };
  for (const EncodingWord& entry : kEncodingNames) {
    if (same(entry.name)) return entry.encoding;
  }
  return std::nullopt;
}

// The first match wins, so the main names must stay ahead of the aliases: Utf8 gives "utf-8", not
// "utf8".
std::string_view EncodingName(SourceEncoding encoding) {
  for (const EncodingWord& entry : kEncodingNames) {
    if (entry.encoding == encoding) return entry.name;
  }
  return "auto";
}

// Auto and Bytes have no title; a caller gets an empty text for them.
std::string_view EncodingTitle(SourceEncoding encoding) {
  switch (encoding) {
    case E::Auto:
    case E::Bytes:
      return "";
    case E::Utf8:
      return "UTF-8";
    case E::Utf16Le:
      return "UTF-16LE";
    case E::Utf16Be:
      return "UTF-16BE";
    case E::Windows1252:
      return "Windows-1252";
    case E::Windows1250:
      return "Windows-1250";
    case E::Windows1251:
      return "Windows-1251";
    case E::Iso8859_1:
      return "ISO-8859-1";
    case E::Iso8859_15:
      return "ISO-8859-15";
    case E::Cp850:
      return "DOS 850";
    case E::Cp437:
      return "DOS 437";
  }
  return "";
}

std::span<const std::string_view> SourceEncodingItems() { return kSourceEncodingTexts; }

SourceEncoding SourceEncodingAt(int index) {
  if (index < 0 || index >= static_cast<int>(kSourceEncodingCodes.size())) return E::Auto;
  return kSourceEncodingCodes[static_cast<std::size_t>(index)];
}

// Gives -1 for an encoding without a list item, so the result must be checked before it is used as
// an index.
int SourceEncodingIndex(SourceEncoding encoding) {
  const auto* found = std::find(kSourceEncodingCodes.begin(), kSourceEncodingCodes.end(), encoding);
  return found == kSourceEncodingCodes.end()
             ? -1
             : static_cast<int>(found - kSourceEncodingCodes.begin());
}

namespace {

std::optional<std::int16_t> ReadDelimiterCode(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return std::nullopt;
  // Leading zeros are fine; anything past 255 stays past it.
  int value = 0;
  // Capping at 1000 at each step keeps the int from overflowing on a long text, and a capped value
  // can't fall back into range: 1000 * 10 is cut to 1000 again.
  for (const char c : text) value = std::min(value * 10 + (c - '0'), 1000);
  // Code 0 is refused because it marks an absent second code in a pair, and the double quote
  // because it is the quoting character.
  if (value < 1 || value > 255 || value == '"') return std::nullopt;
  return static_cast<std::int16_t>(value);
}

}  // namespace

// Accepts "9" as {9, 0} and "13+10" as {13, 10}. "13+" fails on its empty second part, and
// "13+10+3" because only the first plus splits and "10+3" isn't all digits.
std::optional<DelimiterPair> ReadDelimiterCodes(std::string_view text) {
  const std::size_t plus = text.find('+');
  const auto first = ReadDelimiterCode(text.substr(0, plus));
  if (!first) return std::nullopt;
  if (plus == std::string_view::npos) return DelimiterPair{*first, 0};
  const auto second = ReadDelimiterCode(text.substr(plus + 1));
  if (!second) return std::nullopt;
  return DelimiterPair{*first, *second};
}

// Writes the form ReadDelimiterCodes takes, {13, 10} as "13+10". The pair {0, 0} becomes "0",
// which that function refuses.
std::string DelimiterCodesText(DelimiterPair pair) {
  std::string text = std::to_string(pair.firstCode);
  if (pair.secondCode != 0) {
    text += '+';
    text += std::to_string(pair.secondCode);
  }
  return text;
}

namespace {

// Checks the value after rounding: for 16 bits "32767.4" fits, while "32767.5" rounds to 32768 and
// gives nullopt.
template <typename Int>
std::optional<Int> Fit(std::int64_t value) {
  if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
    return std::nullopt;
  }
  return static_cast<Int>(value);
}

template <typename Int>
Int Saturate(std::int64_t value) {
  return static_cast<Int>(std::clamp<std::int64_t>(value, std::numeric_limits<Int>::min(),
                                                   std::numeric_limits<Int>::max()));
}

}  // namespace

std::optional<std::int32_t> ReadNumberExact(std::string_view text) {
  return Fit<std::int32_t>(ReadRounded(text));
}
// Clamps where ReadNumberExact refuses: "99999999999" gives 2147483647. Text without a number
// gives 0 in both, so neither can tell it from a typed 0.
std::int32_t ReadNumber(std::string_view text) { return Saturate<std::int32_t>(ReadRounded(text)); }
std::optional<std::int16_t> ReadSmallNumberExact(std::string_view text) {
  return Fit<std::int16_t>(ReadRounded(text));
}

std::string PathText(const std::filesystem::path& path) {
#ifdef _WIN32
  // u8string converts the wide Windows path to UTF-8, and its char8_t units are copied one by one
  // into plain chars. Elsewhere the path's own bytes are returned as they are, whatever their
  // encoding.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.native();
#endif
}

}  // namespace vorbel
