// Sources without a line delimiter: a fixed number of fields makes a line,
// found as the number that makes the columns most alike.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reading.h"
#include "thresholds.h"

namespace vorbel::detail {
namespace {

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
    if (scores[period] >= top - kShareTolerance) {
      best = {period, scores[period], scores[period] - single};
      break;
    }
  }
  return best;
}

}  // namespace

// No line delimiter: lines counted out by fields, with the field delimiter
// ending every field. The number of fields that makes the columns most
// alike wins, a delimiter of the lists before any other.
PeriodicReading CountedReading(const std::string& sample, bool whole, bool hasQuote,
                               std::optional<DelimiterPair> givenField) {
  std::array<std::size_t, 256> frequency{};
  for (const char c : sample) frequency[static_cast<unsigned char>(c)] += 1;
  std::vector<DelimiterPair> tried{{13, 10}, {10, 13}};
  if (givenField) tried = {*givenField};
  for (int c = 1; c < 256 && !givenField; ++c) {
    if (frequency[static_cast<std::size_t>(c)] >= 6 && c != '"' &&
        FieldClass({static_cast<std::int16_t>(c), 0}) <= 2) {
      tried.push_back({static_cast<std::int16_t>(c), 0});
    }
  }
  std::optional<std::pair<DelimiterPair, Periodic>> chosen;
  for (const DelimiterPair field : tried) {
    const Periodic found = FindPeriod(sample, field, hasQuote);
    if (found.period < 2 || found.alikeness < kPeriodAlikeness || found.gain < kPeriodGain)
      continue;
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
    const QuoteFit fit = FitOfQuotes(sample, chosen->first, {0, 0});
    quoted.enclosed = fit.enclosed > 0 && fit.misfits == 0;
    Judge(quoted, sample, whole);
    if (Compare(quoted, reading) > 0) reading = std::move(quoted);
  }
  if (!reading.valid) return out;
  out.reading = std::move(reading);
  out.alikeness = chosen->second.alikeness;
  return out;
}

}  // namespace vorbel::detail
