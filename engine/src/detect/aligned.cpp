// Tables whose columns are lined up with blanks, and tables whose fields
// single spaces separate: neither is read by counting one byte per line.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "reading.h"
#include "thresholds.h"

namespace vorbel::detail {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The lines of the sample that hold data: cut at LF (a CR before it left
// out), blank lines and '#' comments aside.
template <typename Visit>
void ForDataLines(std::string_view sample, Visit visit) {
  std::size_t start = 0;
  std::size_t seen = 0;
  while (start < sample.size() && seen < kStatLines) {
    std::size_t end = sample.find('\n', start);
    if (end == std::string_view::npos) end = sample.size();
    std::string_view line = sample.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    seen += 1;
    visit(line);
  }
}

}  // namespace

BlankShape ShapeOfBlanks(std::string_view sample) {
  std::int64_t lines = 0;
  std::int64_t lined = 0;   // a wide gap, or a leading space
  std::int64_t single = 0;  // every gap one space, nothing before or after
  std::map<std::int64_t, std::int64_t> singleCounts;
  ForDataLines(sample, [&](std::string_view line) {
    lines += 1;
    bool wide = line.front() == ' ';
    bool onlySingleSpaces = !Blank(line.front()) && !Blank(line.back());
    std::int64_t tokens = 1;
    for (std::size_t at = 0; at < line.size();) {
      if (!Blank(line[at])) {
        ++at;
        continue;
      }
      const std::size_t from = at;
      while (at < line.size() && Blank(line[at])) ++at;
      const std::string_view gap = line.substr(from, at - from);
      // Two blanks of a kind line columns up; a space before a tab is the
      // end of a value.
      const auto tabs = std::count(gap.begin(), gap.end(), '\t');
      const auto spaces = static_cast<std::ptrdiff_t>(gap.size()) - tabs;
      if (tabs >= 2 || spaces >= 2) wide = true;
      if (gap != " ") onlySingleSpaces = false;
      if (from > 0 && at < line.size()) tokens += 1;
    }
    lined += wide ? 1 : 0;
    if (onlySingleSpaces && tokens >= 2) {
      single += 1;
      singleCounts[tokens] += 1;
    }
  });
  BlankShape shape;
  if (lines < 2) return shape;
  const auto share = [&](std::int64_t part) {
    return static_cast<double>(part) / static_cast<double>(lines);
  };
  shape.aligned = share(lined) >= kAlignedShare;
  std::int64_t modal = 0;
  for (const auto& [count, n] : singleCounts) modal = std::max(modal, n);
  shape.singleSpaces = !shape.aligned && share(modal) >= kSingleSpaceShare;
  return shape;
}

namespace {

// A column empty on nearly every line: tabs in pairs that line the columns
// up, not a column of data.
bool PaddingColumn(const Reading& reading) {
  std::vector<std::int64_t> empty;
  std::int64_t lines = 0;
  for (const PreviewLine& line : reading.shown) {
    if (line.fields.size() < 2) continue;
    lines += 1;
    if (empty.size() < line.fields.size()) empty.resize(line.fields.size(), 0);
    for (std::size_t i = 0; i < line.fields.size(); ++i) empty[i] += line.fields[i].empty() ? 1 : 0;
  }
  return std::any_of(empty.begin(), empty.end(), [&](std::int64_t n) {
    return lines > 0 && static_cast<double>(n) >= kRegularShare * static_cast<double>(lines);
  });
}

}  // namespace

bool ReadsAlignedTable(std::string_view sample, const Reading& reading) {
  const DelimiterPair field = reading.field;
  const auto exact = [&] {
    return reading.lines > 0 && static_cast<double>(reading.consistent) >=
                                    kRegularShare * static_cast<double>(reading.lines);
  };
  if (field.secondCode != 0 || field.firstCode == ' ') return false;
  const auto code = static_cast<char>(field.firstCode);
  std::int64_t occurrences = 0;
  std::int64_t besideBlank = 0;
  std::int64_t betweenBlanks = 0;

  ForDataLines(sample, [&](std::string_view line) {
    for (std::size_t at = 0; at < line.size(); ++at) {
      if (line[at] != code) continue;
      occurrences += 1;
      const bool before = at > 0 && Blank(line[at - 1]);
      const bool after = at + 1 < line.size() && Blank(line[at + 1]);
      besideBlank += before || after ? 1 : 0;
      betweenBlanks += before && after ? 1 : 0;
    }
  });
  if (occurrences == 0) return false;
  const double beside = static_cast<double>(besideBlank) / static_cast<double>(occurrences);
  // A tab that reads such a table gives every line the same count, with
  // no column of padding; tabs that line columns up give some lines more.
  if (code == '\t') return exact() && !PaddingColumn(reading);
  // Another delimiter of the lists that reads every line alike stands where
  // it is, blanks in the values or not.
  if (FieldClass(field) == 0 && exact()) return true;
  if (FieldClass(field) >= 4) return false;
  // Other bytes stand in the gaps only with blanks on both sides: a '!'
  // or ':' that ends a value has them on one.
  if (FieldClass(field) >= 1) {
    return static_cast<double>(betweenBlanks) >= kInGapShare * static_cast<double>(occurrences);
  }
  return beside >= kInGapShare;
}

}  // namespace vorbel::detail
