// The choices the main window remembers, with their defaults and the way
// each stored text is read back. The window reads and writes them in the
// order they are listed here, except that "ForceDQ" is written before the
// output "LineDelimiter".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/window/settings_store.h"

namespace vorbel::choices {

struct TextEntry {
  const char* section;
  const char* key;
};

// A number read with the lenient reader. A stored value the window cannot
// show (outside low..high, or too large for its integer size) falls back to
// the default, so the window always opens in a valid state.
struct NumberEntry {
  const char* section;
  const char* key;
  std::int32_t defaultValue;
  std::int32_t low;
  std::int32_t high;
  bool small;  // a 16-bit list index or check box state, not a 32-bit count
};

inline constexpr TextEntry kFileFrom{"FileName", "From"};
inline constexpr TextEntry kFileTo{"FileName", "To"};
// Indexes 7 to 10 are the items appended for separated files; an older store
// holds only 0 to 6, which keep their meaning. The index past the engine's
// items is "Other code...", whose codes are kept in an entry of their own.
inline constexpr int kOtherFieldDelimiterIndex = 11;
inline constexpr int kOtherLineDelimiterIndex = 10;
inline constexpr NumberEntry kInFieldDelimiter{"InFile", "FieldDelimiter",          0,
                                               0,        kOtherFieldDelimiterIndex, true};
inline constexpr NumberEntry kInLineDelimiter{"InFile", "LineDelimiter",          0,
                                              0,        kOtherLineDelimiterIndex, true};
// The spinner's bounds: three digits fit the field-count box, and 0 is the
// value of a stored empty text.
inline constexpr NumberEntry kFieldPerLine{"InFile", "FieldPerLine", kDefaultFieldsPerLine, 0,
                                           999,      false};
inline constexpr NumberEntry kOutLineDelimiter{"OutFile", "LineDelimiter", 0, 0, 3, true};
inline constexpr NumberEntry kForceDQ{"OutFile", "ForceDQ", 0, 0, 1, true};
inline constexpr TextEntry kColToRemove{"OutFile", "ColToRemove"};
inline constexpr TextEntry kLineToRemove{"OutFile", "LineToRemove"};
// The tenth entry, younger than the other nine: missing in an older store,
// where it reads as off.
inline constexpr NumberEntry kSeparated{"InFile", "Separated", 0, 0, 1, true};
// The eleventh, for quoted fields: off in a store written before it.
inline constexpr NumberEntry kQuoted{"InFile", "Quoted", 0, 0, 1, true};
// The codes typed for "Other code...", as "58" or "13+10"; written only once
// some were typed. Missing, or not codes, the item holds none, and a stored
// index on it reads as the list's default.
inline constexpr TextEntry kInFieldDelimiterCode{"InFile", "FieldDelimiterCode"};
inline constexpr TextEntry kInLineDelimiterCode{"InFile", "LineDelimiterCode"};
// Younger still: the CSV's field delimiter (0 comma, 1 semicolon, 2 tab) and
// its UTF-8 mark, missing in an older store, where they read as the comma
// and off.
inline constexpr NumberEntry kOutFieldDelimiter{"OutFile", "FieldDelimiter", 0, 0, 2, true};
inline constexpr NumberEntry kByteOrderMark{"OutFile", "ByteOrderMark", 0, 0, 1, true};
// The source's encoding, an index of its list (0 Automatic): missing in an
// older store, where the source is read by its mark as it always was.
inline constexpr NumberEntry kSourceEncoding{
    "InFile", "Encoding", 0, 0, static_cast<std::int32_t>(kSourceEncodingItemCount) - 1, true};

std::string Read(const SettingsStore& store, const TextEntry& entry);
std::int32_t Read(const SettingsStore& store, const NumberEntry& entry);

// The reading of one stored text, apart from the store.
std::int32_t NumberFromStoredText(std::string_view text, const NumberEntry& entry);

void Write(SettingsStore& store, const TextEntry& entry, std::string_view text);
// Plain decimal text: an optional minus sign and digits.
void Write(SettingsStore& store, const NumberEntry& entry, std::int32_t value);

}  // namespace vorbel::choices
