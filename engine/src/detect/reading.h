// The parts of detection that weigh one reading of a sample against
// another, shared by the files of this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/preview.h"

namespace vorbel::detail {

inline constexpr std::size_t kStatLines = 1000;
inline constexpr std::size_t kVerifyLines = 400;
inline constexpr std::int64_t kMaxFieldsPerLine = 64;

// Candidates (candidates.cpp).

// Position in the window's lists, or a large number.
int FieldPrior(DelimiterPair pair);
int LinePrior(DelimiterPair pair);
// What kind of byte a field delimiter is: the lists' items, then codes that
// rarely stand in text, other punctuation, the space, and letters, digits
// and the bytes of non-ASCII text last.
int FieldClass(DelimiterPair pair);
// The line delimiters tried: the list's, and any other control code the
// sample holds.
std::vector<DelimiterPair> LineCandidates(std::string_view sample);
std::size_t FindPair(std::string_view text, DelimiterPair pair, std::size_t from);
// The sample cut at `line` into lines (without their delimiter), quote
// aware when asked: a delimiter between an odd number of double quotes is
// text. Only whole lines: what follows the last delimiter is left out.
std::vector<std::string_view> SplitLines(std::string_view sample, DelimiterPair line,
                                         bool quoteAware);

struct FieldCandidate {
  DelimiterPair field;
  std::int64_t consistent = 0;  // lines holding the most common count
  std::int64_t modal = 0;
  double share = 0;     // of the data lines (blank lines and '#' comments aside)
  double presence = 0;  // share of the data lines that hold it at all
};

// For every byte (and the pairs CR LF, LF CR): how many of the lines hold
// it the same number of times, that number at least once.
std::vector<FieldCandidate> RankFields(const std::vector<std::string_view>& lines,
                                       DelimiterPair line, bool quoteAware);

// Quotes that open a field close right before a delimiter (or the end): the
// quoted fields counted, and those that do not close so.
struct QuoteFit {
  std::int64_t enclosed = 0;
  std::int64_t misfits = 0;
};
QuoteFit FitOfQuotes(std::string_view sample, DelimiterPair field, DelimiterPair line);

// Blanks (aligned.cpp).

struct BlankShape {
  bool aligned = false;       // columns lined up with runs of blanks
  bool singleSpaces = false;  // single spaces separate every field
};
BlankShape ShapeOfBlanks(std::string_view sample);
struct Reading;
// Whether the reading's field delimiter reads a table lined up with
// blanks: it stands in the gaps, or is a delimiter of the lists that reads
// every line alike (a tab without a column of padding).
bool ReadsAlignedTable(std::string_view sample, const Reading& reading);

// Ranking (ranking.cpp).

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
  std::int64_t multi = 0;       // lines with two fields or more
  bool enclosed = false;        // quotes enclose fields (FitOfQuotes)
  bool endsSource = false;      // the whole source ends with the line delimiter
  bool blemished = false;       // line codes left in the fields, on most lines
  std::int64_t blemishes = 0;   // lines with a control code in a field
  std::int64_t quoteLike = 0;   // fields in double quotes, quotes and all
  int notices = 0;
  std::vector<PreviewLine> shown;

  int fieldClass() const { return FieldClass(field); }
};

bool IsLineBreak(DelimiterPair pair);
// 2: regular (kRegularShare), 1: ragged but read by a real delimiter
// (kRaggedShare), 0: neither.
int Tier(const Reading& reading);
ConversionOptions OptionsOf(const Reading& reading);
// Converts the sample with the reading's choices and weighs what comes out.
void Judge(Reading& reading, std::string_view sample, bool whole);
// Above 0 when `a` reads the sample better than `b`, 0 when only the lists'
// order tells them apart.
int Compare(const Reading& a, const Reading& b);
bool ListOrderFirst(const Reading& a, const Reading& b);
bool BetterReading(const Reading& a, const Reading& b);
bool SameFields(const Reading& a, const Reading& b);

// The delimiter pairs whose counts look most regular over every line
// delimiter (or the given ones), each converted as separated or not, quoted
// or not; sorted best first.
std::vector<Reading> LineReadings(const std::string& sample, bool whole, bool hasQuote,
                                  const DetectionGiven& given);

// Counted fields (period.cpp).

struct PeriodicReading {
  std::optional<Reading> reading;
  double alikeness = 0;
};

// No line delimiter: lines counted out by fields, with the field delimiter
// (the given one, or the best found) ending every field.
PeriodicReading CountedReading(const std::string& sample, bool whole, bool hasQuote,
                               std::optional<DelimiterPair> givenField);

}  // namespace vorbel::detail
