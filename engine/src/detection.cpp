// Finding the reading choices of a source from its first bytes.
//
// Counting bytes per line proposes a few candidates cheaply; each is then
// judged the only way that counts, by converting the sample with it through
// the reference scanner. Readings are ranked by how many lines share the
// most common field count, then by what kind of byte the field delimiter is
// (the lists' items first, a letter last), by the number of fields, by the
// notices a run would show, and last by the order of the window's lists.
// Two readings that differ in their delimiters and tie on everything but
// that order are no clear winner, and detection says so.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "detection_sample.h"
#include "preview_scan.h"
#include "vorbel/engine/preview.h"
#include "vorbel/engine/source_text.h"

namespace vorbel {
namespace detail {
namespace {

constexpr std::size_t kStatLines = 1000;
constexpr std::size_t kVerifyLines = 400;
// Delimiter pairs converted in full, each as separated or not, quoted or not.
constexpr std::size_t kConverted = 12;
constexpr std::size_t kFirstLook = 16 << 10;
constexpr std::size_t kFinalists = 6;
constexpr std::size_t kFieldCandidatesPerLine = 4;
constexpr std::int64_t kMaxFieldsPerLine = 64;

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
  if (c < 32 || c == ':' || c == '^' || c == '~' || c == '#' || c == '!' || c == 127) return 1;
  if (c == ' ') return 3;
  if (c >= 128 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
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

struct FieldCandidate {
  DelimiterPair field;
  std::int64_t consistent = 0;  // lines holding the most common count
  std::int64_t modal = 0;
};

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
  for (const std::string_view text : lines) {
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
    if (field == line || field.firstCode == '"') continue;
    // A line delimiter's own code ends a line before it could end a field
    // only where the two share a code.
    if (line.secondCode == 0 && (field.firstCode == line.firstCode)) continue;
    FieldCandidate candidate{field, 0, 0};
    for (std::int64_t n = 1; n < kMaxFieldsPerLine; ++n) {
      const std::int64_t lineCount = tally[slot][static_cast<std::size_t>(n)];
      if (lineCount > candidate.consistent) candidate = {field, lineCount, n};
    }
    if (candidate.consistent > 0) out.push_back(candidate);
  }
  std::sort(out.begin(), out.end(), [](const FieldCandidate& a, const FieldCandidate& b) {
    if (a.consistent != b.consistent) return a.consistent > b.consistent;
    if (FieldClass(a.field) != FieldClass(b.field))
      return FieldClass(a.field) < FieldClass(b.field);
    return FieldPrior(a.field) < FieldPrior(b.field);
  });
  return out;
}

// One set of reading choices and how the sample converts with it.
struct Reading {
  Reading(DelimiterPair f, DelimiterPair l, std::int32_t n, bool sep, bool q)
      : field(f), line(l), fieldPerLine(n), separated(sep), quoted(q) {}

  DelimiterPair field;
  DelimiterPair line;
  std::int32_t fieldPerLine = 0;
  bool separated = false;
  bool quoted = false;

  bool valid = false;
  std::int64_t lines = 0;
  std::int64_t modal = 0;
  std::int64_t consistent = 0;  // lines with the most common field count
  std::int64_t ragged = 0;      // lines with k or k + 1 fields, k >= 2, the most of them
  bool blemished = false;       // line codes left in the fields, on most lines
  std::int64_t blemishes = 0;   // lines with a control code in a field
  std::int64_t quoteLike = 0;   // fields in double quotes, quotes and all
  int notices = 0;
  std::vector<PreviewLine> shown;

  int fieldClass() const { return FieldClass(field); }
};

ConversionOptions OptionsOf(const Reading& reading) {
  ConversionOptions options;
  options.inFieldDelimiter = reading.field;
  options.inLineDelimiter = reading.line;
  options.fieldPerLine = reading.fieldPerLine > 0 ? reading.fieldPerLine : 1;
  options.separated = reading.separated;
  options.quoted = reading.quoted;
  options.encoding = SourceEncoding::Bytes;
  return options;
}

// A line that starts with '#' is taken for a comment: many tab files open
// with a block of them, and their field counts say nothing.
bool IsComment(const PreviewLine& line) {
  return !line.fields.empty() && !line.fields.front().empty() && line.fields.front()[0] == '#';
}

void Judge(Reading& reading, std::string_view sample, bool whole) {
  SampleScanner scanner(OptionsOf(reading), RemovalRules{}, kVerifyLines, true);
  scanner.Feed(sample);
  if (whole) scanner.Finish();
  reading.shown = scanner.TakeLines();
  reading.notices = static_cast<int>(scanner.Notices().size());
  const bool limit = scanner.status() != ScanStatus::Continue;
  std::map<std::int64_t, std::int64_t> byCount;
  std::int64_t blemishes = 0;
  std::int64_t emptyLast = 0;
  std::int64_t emptyFirst = 0;
  std::int64_t halfPairs = 0;
  // Control codes in the fields (the tab aside, and in quotes CR and LF)
  // are the delimiters of another reading: lines run together, or a pair
  // cut in two.
  const std::string_view control = reading.quoted
                                       ? std::string_view(
                                             "\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f"
                                             "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b"
                                             "\x1c\x1d\x1e\x1f")
                                       : std::string_view(
                                             "\x01\x02\x03\x04\x05\x06\x07\x08\x0a\x0b\x0c\x0d"
                                             "\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19"
                                             "\x1a\x1b\x1c\x1d\x1e\x1f");
  for (const PreviewLine& line : reading.shown) {
    if (!line.fields.empty() && line.fields.back().empty()) emptyLast += 1;
    if (IsComment(line)) continue;
    reading.lines += 1;
    byCount[line.fieldCount] += 1;
    bool blemish = false;
    bool halfPair = false;  // a field that starts or ends with CR or LF
    for (const std::string& text : line.fields) {
      blemish = blemish || text.find_first_of(control) != std::string::npos;
      const auto lineCode = [](char c) { return c == '\r' || c == '\n'; };
      halfPair = halfPair || (!text.empty() && (lineCode(text.back()) || lineCode(text.front())));
      if (text.size() >= 2 && text.front() == '"' && text.back() == '"') reading.quoteLike += 1;
    }
    blemishes += blemish ? 1 : 0;
    halfPairs += halfPair ? 1 : 0;
    if (!line.fields.empty() && line.fields.front().empty()) emptyFirst += 1;
  }
  for (const auto& [count, lines] : byCount) {
    if (lines > reading.consistent || (lines == reading.consistent && count > reading.modal)) {
      reading.consistent = lines;
      reading.modal = count;
    }
    // Lines of k or k + 1 fields: a last field that some lines leave out.
    const auto next = byCount.find(count + 1);
    const std::int64_t ragged = lines + (next == byCount.end() ? 0 : next->second);
    if (count >= 2 && ragged > reading.ragged) reading.ragged = ragged;
  }
  // An empty first field on every line is the other half of a pair.
  // In quotes a field may hold any line code, but hardly half a pair at an
  // end of most lines.
  const std::int64_t pairShare = reading.quoted ? 2 : 20;
  reading.blemishes = blemishes;
  reading.blemished = blemishes * 20 > reading.lines || halfPairs * pairShare > reading.lines ||
                      (reading.lines >= 3 && emptyFirst * 10 >= reading.lines * 9);
  reading.valid = !limit && reading.lines >= 2 && reading.ragged * 2 >= reading.lines &&
                  !(reading.blemished && reading.fieldClass() >= 3);
  // A letter, a digit or a byte of non-ASCII text as the delimiter only
  // where nothing else could be meant: every line alike, and many of them.
  if (reading.fieldClass() >= 4 &&
      (reading.lines < 10 || reading.consistent * 50 < reading.lines * 49)) {
    reading.valid = false;
  }
  // Read as separated, a file that ends every field with the delimiter has
  // an empty field at the end of (nearly) every line: that reading adds
  // nothing. The last line may have lost its end.
  const auto all = static_cast<std::int64_t>(reading.shown.size());
  const bool lastCut = all > 1 && whole && !reading.shown.back().fields.empty() &&
                       !reading.shown.back().fields.back().empty();
  if (reading.separated && all > 0 && emptyLast >= all - (lastCut ? 1 : 0)) reading.valid = false;
}

// Fields of one class pattern (digits, letters, the rest as they stand),
// for finding how many fields make a line when no code ends lines.
std::string Shape(std::string_view field) {
  std::string shape;
  for (const char c : field) {
    const auto b = static_cast<unsigned char>(c);
    const char kind = (b >= '0' && b <= '9')                                 ? '9'
                      : ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b >= 128 ? 'a'
                                                                             : c;
    if (shape.empty() || shape.back() != kind) shape.push_back(kind);
    if (shape.size() >= 12) break;
  }
  return shape;
}

// How alike the fields in each column are when every `period` fields make
// a line: the chance that two fields of one column have the same shape.
// Counted over pairs, so a column of few fields seems no more alike than
// one of many, and a multiple of the true count scores no better than it.
double Alikeness(const std::vector<std::uint16_t>& shapes, std::size_t kinds, std::size_t period) {
  std::vector<std::uint32_t> seen(kinds * period, 0);
  for (std::size_t i = 0; i < shapes.size(); ++i) seen[(i % period) * kinds + shapes[i]] += 1;
  double alike = 0;
  double pairs = 0;
  for (std::size_t column = 0; column < period; ++column) {
    double n = 0;
    for (std::size_t k = 0; k < kinds; ++k) {
      const double c = seen[column * kinds + k];
      alike += c * (c - 1);
      n += c;
    }
    pairs += n * (n - 1);
  }
  return pairs == 0 ? 0 : alike / pairs;
}

struct Periodic {
  std::size_t period = 0;
  double alikeness = 0;
  double gain = 0;  // over reading every field as a line of its own
};

// The number of fields per line that makes the columns most alike, the
// smallest of those that do about as well (a multiple of it does too).
Periodic FindPeriod(std::string_view sample, DelimiterPair field, bool quoteAware) {
  std::vector<std::uint16_t> shapes;
  std::map<std::string, std::uint16_t, std::less<>> ids;
  const std::size_t width = field.secondCode == 0 ? 1 : 2;
  const auto first = static_cast<char>(field.firstCode);
  const auto second = static_cast<char>(field.secondCode);
  bool inQuotes = false;
  std::size_t start = 0;
  for (std::size_t at = 0; at < sample.size() && shapes.size() < 4 * kStatLines; ++at) {
    const char c = sample[at];
    if (quoteAware && c == '"') inQuotes = !inQuotes;
    if (inQuotes || c != first) continue;
    if (width == 2 && (at + 1 >= sample.size() || sample[at + 1] != second)) continue;
    const std::string shape = Shape(sample.substr(start, at - start));
    const auto [it, fresh] = ids.try_emplace(shape, static_cast<std::uint16_t>(ids.size()));
    shapes.push_back(it->second);
    at += width - 1;
    start = at + 1;
  }
  Periodic best;
  if (shapes.size() < 6) return best;
  const std::size_t kinds = ids.size();
  const double single = Alikeness(shapes, kinds, 1);
  const std::size_t most = std::min<std::size_t>(kMaxFieldsPerLine, shapes.size() / 3);
  std::vector<double> scores(most + 1, 0);
  double top = 0;
  for (std::size_t period = 2; period <= most; ++period) {
    scores[period] = Alikeness(shapes, kinds, period);
    top = std::max(top, scores[period]);
  }
  for (std::size_t period = 2; period <= most; ++period) {
    if (scores[period] >= top - 0.03) {
      best = {period, scores[period], scores[period] - single};
      break;
    }
  }
  return best;
}

// Above 0 when `a` reads the sample better than `b`, 0 when only the lists'
// order tells them apart.
int Compare(const Reading& a, const Reading& b) {
  if (a.valid != b.valid) return a.valid ? 1 : -1;
  const auto share = [](std::int64_t part, std::int64_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
  };
  // Nearly every line with about the same count is as good as it gets; a
  // ragged last column (a tab file's optional comment) is common.
  const double aRagged = share(a.ragged, a.lines);
  const double bRagged = share(b.ragged, b.lines);
  const bool aGood = aRagged >= 0.9;
  const bool bGood = bRagged >= 0.9;
  if (aGood != bGood) return aGood ? 1 : -1;
  if (!aGood && std::abs(aRagged - bRagged) > 0.03) return aRagged > bRagged ? 1 : -1;
  if (a.blemished != b.blemished) return a.blemished ? -1 : 1;
  if (a.blemishes != b.blemishes) return a.blemishes < b.blemishes ? 1 : -1;
  if (a.fieldClass() != b.fieldClass()) return a.fieldClass() < b.fieldClass() ? 1 : -1;
  const double aExact = share(a.consistent, a.lines);
  const double bExact = share(b.consistent, b.lines);
  if (std::abs(aExact - bExact) > 0.03) return aExact > bExact ? 1 : -1;
  if (a.modal != b.modal) return a.modal > b.modal ? 1 : -1;
  if (a.notices != b.notices) return a.notices < b.notices ? 1 : -1;
  // Last, one odd line more: two columns under swapped delimiters read
  // alike but for the first or the last line.
  if (a.consistent * b.lines != b.consistent * a.lines) {
    return a.consistent * b.lines > b.consistent * a.lines ? 1 : -1;
  }
  // Fields in quotes that the plain reading keeps: the quotes are quoting.
  if (a.field == b.field && a.line == b.line && a.separated == b.separated &&
      a.quoted != b.quoted) {
    const Reading& plain = a.quoted ? b : a;
    if (plain.quoteLike > 0) return a.quoted ? 1 : -1;
  }
  return 0;
}

bool ListOrderFirst(const Reading& a, const Reading& b) {
  if (a.field != b.field) return FieldPrior(a.field) < FieldPrior(b.field);
  if (a.line != b.line) return LinePrior(a.line) < LinePrior(b.line);
  if (a.separated != b.separated) return !a.separated;
  return !a.quoted && b.quoted;
}

bool SameFields(const Reading& a, const Reading& b) {
  if (a.shown.size() != b.shown.size()) return false;
  for (std::size_t i = 0; i < a.shown.size(); ++i) {
    if (a.shown[i].fields != b.shown[i].fields) return false;
  }
  return true;
}

std::string ItemText(DelimiterPair pair, bool line) {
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
  std::string text = "code " + std::to_string(pair.firstCode);
  if (pair.secondCode != 0) text += "+" + std::to_string(pair.secondCode);
  if (pair.secondCode == 0 && pair.firstCode > 32 && pair.firstCode < 127) {
    text += " ('" + std::string(1, static_cast<char>(pair.firstCode)) + "')";
  }
  return text;
}

}  // namespace

std::string DelimiterText(DelimiterPair pair, bool line) { return ItemText(pair, line); }

std::string DecodeSample(std::string_view bytes, SourceEncoding& encoding) {
  const auto u = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  encoding = SourceEncoding::Auto;
  bool big = false;
  std::size_t from = 0;
  if (bytes.size() >= 2 && u(0) == 0xFF && u(1) == 0xFE) {
    from = 2;
  } else if (bytes.size() >= 2 && u(0) == 0xFE && u(1) == 0xFF) {
    from = 2;
    big = true;
  } else if (bytes.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
    return std::string(bytes.substr(3));
  } else {
    // Without a mark, text of ASCII delimiters in UTF-16 has a zero in
    // every other byte and rarely one in the bytes between.
    std::size_t evenZeros = 0;
    std::size_t oddZeros = 0;
    const std::size_t pairs = bytes.size() / 2;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      evenZeros += u(i) == 0 ? 1 : 0;
      oddZeros += u(i + 1) == 0 ? 1 : 0;
    }
    if (pairs >= 4 && oddZeros * 10 >= pairs * 3 && evenZeros * 20 <= pairs) {
      encoding = SourceEncoding::Utf16Le;
    } else if (pairs >= 4 && evenZeros * 10 >= pairs * 3 && oddZeros * 20 <= pairs) {
      encoding = SourceEncoding::Utf16Be;
      big = true;
    } else {
      return std::string(bytes);
    }
  }
  // UTF-16 to the UTF-8 a run converts it to, by the run's own decoder.
  Utf16Decoder decoder(big);
  const auto* units = reinterpret_cast<const unsigned char*>(bytes.data()) + from;
  std::string out(Utf16Decoder::MaxOutput(bytes.size() - from) + 4, '\0');
  std::size_t size = decoder.Convert(units, bytes.size() - from, out.data());
  size += decoder.Finish(out.data() + size);
  out.resize(size);
  return out;
}

namespace {

bool BetterReading(const Reading& a, const Reading& b) {
  const int order = Compare(a, b);
  return order != 0 ? order > 0 : ListOrderFirst(a, b);
}

// The delimiter pairs whose counts look most regular over every line
// delimiter, each converted as separated or not, quoted or not; sorted best
// first. Every candidate is converted on the first part of the sample, only
// the best few on all of it.
std::vector<Reading> LineReadings(const std::string& sample, bool whole, bool hasQuote) {
  struct Proposed {
    DelimiterPair field, line;
    double share;
    int fieldClass;
  };
  std::vector<Proposed> proposed;
  for (const DelimiterPair line : LineCandidates(sample)) {
    if (FindPair(sample, line, 0) == std::string::npos) continue;
    for (const bool quoteAware : {false, true}) {
      if (quoteAware && !hasQuote) continue;
      const std::vector<std::string_view> lines = SplitLines(sample, line, quoteAware);
      if (lines.empty()) continue;
      const std::vector<FieldCandidate> fields = RankFields(lines, line, quoteAware);
      for (std::size_t i = 0; i < fields.size() && i < kFieldCandidatesPerLine; ++i) {
        const double share =
            static_cast<double>(fields[i].consistent) / static_cast<double>(lines.size());
        proposed.push_back({fields[i].field, line, share, FieldClass(fields[i].field)});
      }
    }
  }
  std::stable_sort(proposed.begin(), proposed.end(), [](const Proposed& a, const Proposed& b) {
    const bool aGood = a.share >= 0.9;
    const bool bGood = b.share >= 0.9;
    if (aGood != bGood) return aGood;
    if (a.fieldClass != b.fieldClass) return a.fieldClass < b.fieldClass;
    return a.share > b.share;
  });

  const std::string_view firstLook = std::string_view(sample).substr(0, kFirstLook);
  const bool lookIsAll = firstLook.size() == sample.size();
  std::vector<Reading> readings;
  std::vector<std::pair<DelimiterPair, DelimiterPair>> converted;
  for (const Proposed& candidate : proposed) {
    if (converted.size() >= kConverted) break;
    const auto pair = std::make_pair(candidate.field, candidate.line);
    if (std::find(converted.begin(), converted.end(), pair) != converted.end()) continue;
    converted.push_back(pair);
    for (const bool separated : {false, true}) {
      for (const bool quoted : {false, true}) {
        if (quoted && !hasQuote) continue;
        Reading reading(candidate.field, candidate.line, 0, separated, quoted);
        Judge(reading, firstLook, whole && lookIsAll);
        readings.push_back(std::move(reading));
      }
    }
  }
  std::sort(readings.begin(), readings.end(), BetterReading);
  if (!lookIsAll) {
    if (readings.size() > kFinalists) {
      readings.erase(readings.begin() + static_cast<std::ptrdiff_t>(kFinalists), readings.end());
    }
    for (Reading& reading : readings) {
      Reading again(reading.field, reading.line, reading.fieldPerLine, reading.separated,
                    reading.quoted);
      Judge(again, sample, whole);
      reading = std::move(again);
    }
    std::sort(readings.begin(), readings.end(), BetterReading);
  }
  return readings;
}

struct PeriodicReading {
  std::optional<Reading> reading;
  double alikeness = 0;
};

// No line delimiter: lines counted out by fields, with the field delimiter
// ending every field. The number of fields that makes the columns most
// alike wins, a delimiter of the lists before any other.
PeriodicReading CountedReading(const std::string& sample, bool whole, bool hasQuote) {
  std::array<std::size_t, 256> frequency{};
  for (const char c : sample) frequency[static_cast<unsigned char>(c)] += 1;
  std::vector<DelimiterPair> tried{{13, 10}, {10, 13}};
  for (int c = 1; c < 256; ++c) {
    if (frequency[static_cast<std::size_t>(c)] >= 6 && c != '"' &&
        FieldClass({static_cast<std::int16_t>(c), 0}) <= 2) {
      tried.push_back({static_cast<std::int16_t>(c), 0});
    }
  }
  std::optional<std::pair<DelimiterPair, Periodic>> chosen;
  for (const DelimiterPair field : tried) {
    const Periodic found = FindPeriod(sample, field, hasQuote);
    if (found.period < 2 || found.alikeness < 0.6 || found.gain < 0.15) continue;
    const auto key = [](DelimiterPair f, const Periodic& p) {
      return std::make_pair(-FieldClass(f), p.alikeness);
    };
    if (!chosen || key(field, found) > key(chosen->first, chosen->second)) {
      chosen.emplace(field, found);
    }
  }
  PeriodicReading out;
  if (!chosen) return out;
  const auto perLine = static_cast<std::int32_t>(chosen->second.period);
  Reading reading(chosen->first, {0, 0}, perLine, false, false);
  Judge(reading, sample, whole);
  if (hasQuote) {
    Reading quoted(chosen->first, {0, 0}, perLine, false, true);
    Judge(quoted, sample, whole);
    if (Compare(quoted, reading) > 0) reading = std::move(quoted);
  }
  if (!reading.valid) return out;
  out.reading = std::move(reading);
  out.alikeness = chosen->second.alikeness;
  return out;
}

// One column: a line code ends every line and no code splits them. The
// choices that read it so are given, but not proposed.
Detection OneColumn(const std::string& sample, Detection detection) {
  for (const DelimiterPair line : LineCandidates(sample)) {
    if (line.firstCode > 13 || SplitLines(sample, line, false).size() < 2) continue;
    static constexpr std::array<DelimiterPair, 4> kUnused{{{9, 0}, {59, 0}, {44, 0}, {124, 0}}};
    for (const DelimiterPair field : kUnused) {
      if (FindPair(sample, field, 0) != std::string::npos) continue;
      detection.choices.inFieldDelimiter = field;
      detection.choices.inLineDelimiter = line;
      detection.choices.separated = true;
      detection.summary = "Every line holds one field: no field delimiter was found.";
      return detection;
    }
  }
  detection.summary = "No delimiters were found that read the source.";
  return detection;
}

std::string ReadingText(const Reading& reading) {
  return "field delimiter " + ItemText(reading.field, false) + " with line delimiter " +
         ItemText(reading.line, true) + (reading.separated ? ", separated" : "") +
         (reading.quoted ? ", quoted" : "");
}

}  // namespace

Detection DetectSample(std::string_view bytes, bool whole) {
  Detection detection;
  SourceEncoding encoding = SourceEncoding::Auto;
  const std::string sample = DecodeSample(bytes, encoding);
  detection.choices.encoding = encoding;
  if (sample.empty()) {
    detection.summary = "The source is empty.";
    return detection;
  }
  const bool hasQuote = sample.find('"') != std::string::npos;
  std::vector<Reading> readings = LineReadings(sample, whole, hasQuote);

  double periodicAlikeness = 0;
  const auto clear = [](const Reading& r) {
    return r.valid && !r.blemished && r.ragged * 10 >= r.lines * 9;
  };
  if (readings.empty() || !clear(readings.front()) || readings.front().fieldClass() > 1) {
    PeriodicReading counted = CountedReading(sample, whole, hasQuote);
    if (counted.reading && (readings.empty() || !clear(readings.front()) ||
                            counted.reading->fieldClass() < readings.front().fieldClass())) {
      periodicAlikeness = counted.alikeness;
      readings.insert(readings.begin(), std::move(*counted.reading));
    }
  }
  if (readings.empty() || !readings.front().valid) return OneColumn(sample, detection);

  const Reading& best = readings.front();
  detection.choices.inFieldDelimiter = best.field;
  detection.choices.inLineDelimiter = best.line;
  detection.choices.fieldPerLine = best.fieldPerLine > 0 ? best.fieldPerLine : 3;
  detection.choices.separated = best.separated;
  detection.choices.quoted = best.quoted;

  // The runner-up that reads the sample differently.
  const Reading* rival = nullptr;
  for (std::size_t i = 1; i < readings.size() && rival == nullptr; ++i) {
    if (readings[i].valid && !SameFields(readings[i], best)) rival = &readings[i];
  }
  const double share = best.line.firstCode == 0
                           ? periodicAlikeness
                           : static_cast<double>(best.ragged) /
                                 static_cast<double>(std::max<std::int64_t>(best.lines, 1));
  double confidence = share * std::min(1.0, static_cast<double>(best.lines + 2) / 8.0);
  if (rival != nullptr && Compare(best, *rival) == 0 &&
      (rival->field != best.field || rival->line != best.line)) {
    detection.confidence = confidence * 0.5;
    detection.summary = "No clear winner: " + ReadingText(best) + ", and " + ReadingText(*rival) +
                        ", read the source equally well.";
    return detection;
  }
  if (rival != nullptr && Compare(best, *rival) == 0) confidence *= 0.8;
  detection.found = true;
  detection.confidence = std::clamp(confidence, 0.0, 1.0);
  detection.summary =
      "Field delimiter " + ItemText(best.field, false) + ", line delimiter " +
      ItemText(best.line, true) +
      (best.line.firstCode == 0 ? " with " + std::to_string(best.fieldPerLine) + " fields per line"
                                : std::string()) +
      (best.separated ? ", fields separated" : "") + (best.quoted ? ", quoted fields" : "") + ".";
  return detection;
}

std::optional<std::string> ChoiceHint(std::string_view bytes, bool whole,
                                      const ConversionOptions& options) {
  ConversionOptions reading = options;
  reading.colToRemove.clear();
  reading.lineToRemove.clear();
  const auto convert = [&](const ConversionOptions& choices) {
    SampleScanner scanner(choices, RemovalRules{}, kVerifyLines, true);
    scanner.Feed(bytes);
    if (whole) scanner.Finish();
    return scanner.TakeLines();
  };
  const std::vector<PreviewLine> asChosen = convert(reading);
  const DelimiterCodes codes(reading);
  if (codes.l1 > 0 && !reading.separated) {
    // Read as separated: the text after the last field delimiter of each
    // line is its last field. Worth saying where nearly every line has one
    // and the lines then agree on their count.
    ConversionOptions separated = reading;
    separated.separated = true;
    const std::vector<PreviewLine> lines = convert(separated);
    std::int64_t withText = 0;
    std::map<std::int64_t, std::int64_t> byCount;
    for (const PreviewLine& line : lines) {
      if (!line.fields.empty() && !line.fields.back().empty()) withText += 1;
      byCount[line.fieldCount] += 1;
    }
    std::int64_t modal = 0;
    std::int64_t modalCount = 0;
    for (const auto& [count, n] : byCount) {
      if (n > modal) {
        modal = n;
        modalCount = count;
      }
    }
    const auto all = static_cast<std::int64_t>(lines.size());
    if (all >= 2 && withText * 10 >= all * 9 && modal * 10 >= all * 9 && modalCount >= 2 &&
        asChosen.size() < lines.size()) {
      return std::string(kSeparatedHint);
    }
  }
  // Without a line delimiter, one field to a line is what was asked for.
  const bool oneField = codes.l1 > 0 && asChosen.size() >= 2 &&
                        std::all_of(asChosen.begin(), asChosen.end(),
                                    [](const PreviewLine& l) { return l.fieldCount == 1; });
  if (!oneField && !asChosen.empty()) return std::nullopt;
  const Detection found = DetectSample(bytes, whole);
  // A guess from a few lines would mislead more than it helps.
  if (!found.found || found.confidence < 0.6) return std::nullopt;
  const ConversionOptions& proposed = found.choices;
  if (proposed.inFieldDelimiter == options.inFieldDelimiter &&
      proposed.inLineDelimiter == options.inLineDelimiter &&
      proposed.separated == options.separated && proposed.quoted == options.quoted) {
    return std::nullopt;
  }
  std::string summary = found.summary;
  if (!summary.empty()) summary[0] = static_cast<char>(summary[0] - 'A' + 'a');
  return std::string(oneField ? std::string(kOneFieldHint) + " " : std::string()) +
         "'Find delimiters' proposes: " + summary;
}

}  // namespace detail

Detection DetectChoices(const std::filesystem::path& source, FileSystem& fileSystem) {
  Detection detection;
  if (source.empty()) {
    detection.summary = "No source file selected.";
    return detection;
  }
  const FindResult found = fileSystem.FindFile(source);
  if (found.state == FindState::NotAFile) {
    detection.summary = PathText(source) + " is not a file.";
    return detection;
  }
  if (found.state != FindState::Found) {
    detection.summary = "The file " + PathText(source) + " does not exist.";
    return detection;
  }
  auto opened = fileSystem.OpenRead(source);
  if (!opened.file) {
    detection.summary = PathText(source) + ": " + opened.error;
    return detection;
  }
  std::string sample(kDetectionSampleBytes, '\0');
  std::size_t have = 0;
  bool whole = false;
  while (have < sample.size()) {
    const IoResult got = opened.file->Read(sample.data() + have, sample.size() - have);
    if (!got.ok()) {
      detection.summary = PathText(source) + ": " + *got.error;
      return detection;
    }
    have += got.bytes;
    if (got.bytes == 0) {
      whole = true;
      break;
    }
  }
  sample.resize(have);
  if (const auto size = opened.file->Size(); size && *size <= have) whole = true;
  return detail::DetectSample(sample, whole);
}

}  // namespace vorbel
