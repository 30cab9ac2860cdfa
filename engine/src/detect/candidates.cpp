// The candidates detection weighs: the line delimiters a sample could
// have, and for each the bytes whose counts per line look most regular.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../detection_sample.h"
#include "reading.h"

namespace vorbel::detail {

// Position in the window's lists, or a large number.
int FieldPrior(DelimiterPair pair) {
  for (int i = 0; i < static_cast<int>(kInFieldDelimiterItemCount); ++i) {
    if (InFieldDelimiterAt(i) == pair) return i;
  }
  return 100 + pair.firstCode;
}

int LinePrior(DelimiterPair pair) {
  for (int i = 0; i < static_cast<int>(kInLineDelimiterItemCount); ++i) {
    if (InLineDelimiterAt(i) == pair) return i;
  }
  return 100 + pair.firstCode;
}

// What kind of byte a field delimiter is: the lists' items, then codes that
// rarely stand in text, other punctuation, the space, and letters, digits
// and the bytes of non-ASCII text last.
int FieldClass(DelimiterPair pair) {
  if (FieldPrior(pair) < 100) return 0;
  const int c = pair.firstCode;
  if (c < 32 || c == ':' || c == '^' || c == '~' || c == '!' || c == 127) return 1;
  if (c == ' ') return 3;
  // The punctuation of values (numbers, dates, paths, codes) stands with
  // letters and digits: it splits values, not columns.
  constexpr std::string_view kInValues = ".-+/_#";
  if (c >= 128 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
      kInValues.find(static_cast<char>(c)) != std::string_view::npos) {
    return 4;
  }
  return 2;
}

// The line delimiters tried: the list's, and any other control code the
// sample holds.
std::vector<DelimiterPair> LineCandidates(std::string_view sample) {
  std::vector<DelimiterPair> out;
  for (int i = 1; i < static_cast<int>(kInLineDelimiterItemCount); ++i) {
    out.push_back(InLineDelimiterAt(i));
  }
  std::array<bool, 32> seen{};
  for (const char c : sample) {
    const auto b = static_cast<unsigned char>(c);
    if (b > 0 && b < 32) seen[b] = true;
  }
  for (int c = 1; c < 32; ++c) {
    if (seen[static_cast<std::size_t>(c)] && c != 9 &&
        LinePrior({static_cast<std::int16_t>(c), 0}) >= 100) {
      out.push_back({static_cast<std::int16_t>(c), 0});
    }
  }
  return out;
}

std::size_t FindPair(std::string_view text, DelimiterPair pair, std::size_t from) {
  if (pair.secondCode == 0) return text.find(static_cast<char>(pair.firstCode), from);
  const char two[2] = {static_cast<char>(pair.firstCode), static_cast<char>(pair.secondCode)};
  return text.find(std::string_view(two, 2), from);
}

// The sample cut at `line` into lines (without their delimiter), quote
// aware when asked: a delimiter between an odd number of double quotes is
// text. Only whole lines: what follows the last delimiter is left out.
std::vector<std::string_view> SplitLines(std::string_view sample, DelimiterPair line,
                                         bool quoteAware) {
  std::vector<std::string_view> out;
  const std::size_t width = line.secondCode == 0 ? 1 : 2;
  std::size_t start = 0;
  if (!quoteAware) {
    for (std::size_t at = FindPair(sample, line, 0);
         at != std::string_view::npos && out.size() < kStatLines;
         at = FindPair(sample, line, start)) {
      out.push_back(sample.substr(start, at - start));
      start = at + width;
    }
    return out;
  }
  bool inQuotes = false;
  const auto first = static_cast<char>(line.firstCode);
  const auto second = static_cast<char>(line.secondCode);
  for (std::size_t at = 0; at < sample.size() && out.size() < kStatLines; ++at) {
    const char c = sample[at];
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (!inQuotes && c == first &&
               (width == 1 || (at + 1 < sample.size() && sample[at + 1] == second))) {
      out.push_back(sample.substr(start, at - start));
      at += width - 1;
      start = at + 1;
    }
  }
  return out;
}

// For every byte (and the pairs CR LF, LF CR): how many of the lines hold
// it the same number of times, that number at least once.
std::vector<FieldCandidate> RankFields(const std::vector<std::string_view>& lines,
                                       DelimiterPair line, bool quoteAware) {
  constexpr std::size_t kSlots = 258;  // 256 bytes, CR LF, LF CR
  // Per slot: a count of lines for each count of the byte up to kMaxFieldsPerLine.
  std::vector<std::array<std::uint16_t, kMaxFieldsPerLine + 1>> tally(kSlots);
  for (auto& row : tally) row.fill(0);
  std::array<std::int32_t, kSlots> counts{};
  std::vector<std::size_t> touched;
  std::int64_t dataLines = 0;
  for (const std::string_view text : lines) {
    // Blank lines and '#' comments say nothing of the columns.
    if (text.empty() || text == "\r" || text[0] == '#') continue;
    dataLines += 1;
    touched.clear();
    bool inQuotes = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
      const auto b = static_cast<unsigned char>(text[at]);
      if (quoteAware && b == '"') inQuotes = !inQuotes;
      if (inQuotes) continue;
      if (counts[b]++ == 0) touched.push_back(b);
      if (at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        const std::size_t pair = b == 13 && next == 10 ? 256 : b == 10 && next == 13 ? 257 : 0;
        if (pair != 0 && counts[pair]++ == 0) touched.push_back(pair);
      }
    }
    for (const std::size_t slot : touched) {
      const std::int32_t n = std::min<std::int32_t>(counts[slot], kMaxFieldsPerLine);
      tally[slot][static_cast<std::size_t>(n)] += 1;
      counts[slot] = 0;
    }
  }
  std::vector<FieldCandidate> out;
  for (std::size_t slot = 1; slot < kSlots; ++slot) {
    const DelimiterPair field = slot == 256   ? DelimiterPair{13, 10}
                                : slot == 257 ? DelimiterPair{10, 13}
                                              : DelimiterPair{static_cast<std::int16_t>(slot), 0};
    // A quote quotes, and '#' starts a comment.
    if (field == line || field.firstCode == '"' || field.firstCode == '#') continue;
    // A line delimiter's own code ends a line before it could end a field
    // only where the two share a code.
    if (line.secondCode == 0 && (field.firstCode == line.firstCode)) continue;
    FieldCandidate candidate{field, 0, 0};
    std::int64_t present = 0;
    for (std::int64_t n = 1; n <= kMaxFieldsPerLine; ++n) {
      const std::int64_t lineCount = tally[slot][static_cast<std::size_t>(n)];
      present += lineCount;
      if (n < kMaxFieldsPerLine && lineCount > candidate.consistent) {
        candidate = {field, lineCount, n};
      }
    }
    if (candidate.consistent == 0 || dataLines == 0) continue;
    candidate.share = static_cast<double>(candidate.consistent) / static_cast<double>(dataLines);
    candidate.presence = static_cast<double>(present) / static_cast<double>(dataLines);
    out.push_back(candidate);
  }
  std::sort(out.begin(), out.end(), [](const FieldCandidate& a, const FieldCandidate& b) {
    if (a.consistent != b.consistent) return a.consistent > b.consistent;
    if (FieldClass(a.field) != FieldClass(b.field))
      return FieldClass(a.field) < FieldClass(b.field);
    return FieldPrior(a.field) < FieldPrior(b.field);
  });
  return out;
}

QuoteFit FitOfQuotes(std::string_view sample, DelimiterPair field, DelimiterPair line) {
  const auto at = [&](std::size_t i, DelimiterPair pair) {
    if (pair.firstCode == 0 || i >= sample.size()) return std::size_t{0};
    if (sample[i] != static_cast<char>(pair.firstCode)) return std::size_t{0};
    if (pair.secondCode == 0) return std::size_t{1};
    return i + 1 < sample.size() && sample[i + 1] == static_cast<char>(pair.secondCode)
               ? std::size_t{2}
               : std::size_t{0};
  };
  QuoteFit fit;
  bool fieldStart = true;
  for (std::size_t i = 0;
       i < sample.size() && fit.enclosed < static_cast<std::int64_t>(4 * kStatLines);) {
    if (fieldStart && sample[i] == '"') {
      std::size_t close = i + 1;
      while (close < sample.size()) {
        if (sample[close] == '"' && close + 1 < sample.size() && sample[close + 1] == '"') {
          close += 2;
        } else if (sample[close] == '"') {
          break;
        } else {
          ++close;
        }
      }
      if (close >= sample.size()) break;  // the sample ends inside the quotes
      fit.enclosed += 1;
      const std::size_t next = close + 1;
      const bool ends =
          next >= sample.size() || at(next, field) > 0 || at(next, line) > 0 ||
          (sample[next] == '\r' && next + 1 < sample.size() && at(next + 1, line) > 0);
      fit.misfits += ends ? 0 : 1;
      i = next;
      fieldStart = false;
      continue;
    }
    if (const std::size_t n = at(i, field); n > 0) {
      i += n;
      fieldStart = true;
    } else if (const std::size_t m = at(i, line); m > 0) {
      i += m;
      fieldStart = true;
    } else {
      ++i;
      fieldStart = false;
    }
  }
  return fit;
}

std::string DelimiterText(DelimiterPair pair, bool line) {
  if (line) {
    const int prior = LinePrior(pair);
    if (prior < 100) return std::string(InLineDelimiterItems()[static_cast<std::size_t>(prior)]);
  } else {
    for (std::size_t i = 0; i < kInFieldDelimiterItemCount; ++i) {
      if (InFieldDelimiterAt(static_cast<int>(i)) == pair) {
        return std::string(InFieldDelimiterItems()[i]);
      }
    }
  }
  // Appended piece by piece: GCC 12 sees overlapping copies in the
  // temporaries of "+" + std::to_string(...) where there are none.
  std::string text = "code ";
  text.append(std::to_string(pair.firstCode));
  if (pair.secondCode != 0) {
    text.push_back('+');
    text.append(std::to_string(pair.secondCode));
  }
  if (pair.secondCode == 0 && pair.firstCode > 32 && pair.firstCode < 127) {
    text.append(" ('");
    text.push_back(static_cast<char>(pair.firstCode));
    text.append("')");
  }
  return text;
}

}  // namespace vorbel::detail
