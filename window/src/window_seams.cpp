/*
 * Turns text into paths, bytes and messages, and formats counts for display: TextFromCount hands
 * the global locale's separator and group sizes to GroupDigits, which itself knows no locale.
 */
#include "vorbel/window/window_seams.h"

#include <algorithm>
#include <climits>
#include <locale>

namespace vorbel {

std::filesystem::path TextCodec::PathFromText(std::string_view text) const {
#ifdef _WIN32
  // The UTF-8 text becomes the wide name the user typed.
  const std::u8string utf8(text.begin(), text.end());
  // A char8_t source makes path decode UTF-8; plain char would be read in the system's narrow
  // encoding.
  return std::filesystem::path(utf8);
#else
  return std::filesystem::path(std::string(text));
#endif
}

std::string TextCodec::BytesFromText(std::string_view text) const { return std::string(text); }

std::string TextCodec::TextFromMessage(std::string_view bytes) const { return std::string(bytes); }

std::string TextCodec::TextFromCount(std::int64_t count) const {
  const auto& punctuation = std::use_facet<std::numpunct<char>>(std::locale());
  return GroupDigits(count, std::string(1, punctuation.thousands_sep()), punctuation.grouping());
}

std::string GroupDigits(std::int64_t count, std::string_view separator, std::string_view grouping) {
  const std::string digits = std::to_string(count);
  // Skips the minus sign, so -123 does not become -,123.
  const std::size_t first = count < 0 ? 1 : 0;
  // The groups from the right; the last size given repeats.
  std::string grouped;
  std::size_t end = digits.size();
  std::size_t group = 0;
  for (;;) {
    // Sizes 3 then 2 turn 1234567 into 12,34,567, the 2 repeating.
    const int size = grouping.empty() ? 0 : grouping[std::min(group, grouping.size() - 1)];
    // A size of zero, below zero or CHAR_MAX leaves the remaining digits whole; equality stops
    // too, avoiding a leading separator.
    if (size <= 0 || size >= CHAR_MAX || end - first <= static_cast<std::size_t>(size)) break;
    grouped.insert(0, std::string(separator) + digits.substr(end - static_cast<std::size_t>(size),
                                                             static_cast<std::size_t>(size)));
    end -= static_cast<std::size_t>(size);
    ++group;
  }
  return digits.substr(0, end) + grouped;
}

}  // namespace vorbel
