#include "scan_setup.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vorbel::detail {

namespace {

struct Paths {
  WindowPath path;
  CountPath countPath;
};

Paths PathsFor(const ScanSetup& setup) {
  const int f1 = setup.f1, f2 = setup.f2, l1 = setup.l1, l2 = setup.l2;
  const auto quotable = [&](int code) {
    return code == '"' || code == static_cast<unsigned char>(setup.comma);
  };
  // A line delimiter code that is also F1 makes the field ends depend on
  // each other byte by byte; those are left to the walk.
  const bool apart = f1 != l1 && f1 != l2;
  const bool noneQuotable = !quotable(f1) && !quotable(l1) && !quotable(l2);
  const bool plain = setup.f1IsByte && f2 == 0 && noneQuotable && l1 > 0 && l1 <= 255 &&
                     l2 <= 255 && !setup.hasFilters && apart && !setup.separated;
  // With separated fields a line delimiter ends a field wherever it stands;
  // two equal line delimiter codes would make its ends overlap.
  const bool separatedApart =
      setup.separated && setup.f1IsByte && f2 == 0 && l1 <= 255 && l2 <= 255 && apart && l1 != l2;
  const bool separatedPlain =
      separatedApart && noneQuotable && !setup.hasFilters && !setup.plainWalk;
  const bool countPlain =
      setup.f1IsByte && f2 == 0 && l1 > 0 && l1 <= 255 && l2 <= 255 && apart && !setup.separated;
  // A two-code field delimiter: every F1 F2 ends a field as long as F1 can
  // be no other delimiter's code, F2 included, so that no pair overlaps
  // another or a line delimiter. Without a line delimiter the lines are
  // counted out by fields.
  const bool pairsApart = setup.f1IsByte && f2 > 0 && f2 <= 255 && f1 != f2 && l1 <= 255 &&
                          l2 <= 255 && apart && (l1 == 0 || (f2 != l1 && f2 != l2)) &&
                          !setup.separated;
  const bool pairPlain =
      pairsApart && noneQuotable && !quotable(f2) && !setup.hasFilters && !setup.plainWalk;

  Paths paths{WindowPath::Text, CountPath::Window};
  if (plain) paths.path = WindowPath::Plain;
  if (separatedPlain) paths.path = WindowPath::Separated;
  if (pairPlain) paths.path = WindowPath::Pair;
  if (!setup.f1IsByte && !setup.separated) paths.countPath = CountPath::TextOnly;
  if (countPlain) paths.countPath = CountPath::Plain;
  if (separatedApart) paths.countPath = CountPath::Separated;
  if (pairsApart) paths.countPath = CountPath::Pair;
  return paths;
}

}  // namespace

ScanSetup::ScanSetup(const ConversionOptions& options, const RemovalRules& removal)
    : DelimiterCodes(options),
      fieldsPerLine(options.fieldPerLine),
      forceQuotes(options.forceDQ),
      comma(options.outFieldDelimiter),
      usable(options.outLineDelimiter.size() <= sizeof(terminator) &&
             options.outLineDelimiter.find_first_not_of("\r\n") == std::string::npos),
      rules(&removal),
      hasFilters(!removal.filters.empty()),
      hasColumns(!removal.columns.empty()),
      hasLines(!removal.lines.empty()) {
  f1IsByte = f1 > 0 && f1 <= 255;
  needle = static_cast<unsigned char>(f1IsByte ? f1 : '"');
  lineNeedle = separated && l1 <= 255 ? static_cast<unsigned char>(l1) : needle;
  plainWalk = forceQuotes || hasColumns;
  const Paths paths = PathsFor(*this);
  path = paths.path;
  countPath = paths.countPath;
  plainCodes = {static_cast<unsigned char>(f1), static_cast<unsigned char>(l1),
                static_cast<unsigned char>(l2), static_cast<unsigned char>(f2 > 0 ? f2 : 0),
                static_cast<unsigned char>(comma)};
  if (usable) {
    terminatorSize = options.outLineDelimiter.size();
    std::memcpy(terminator, options.outLineDelimiter.data(), terminatorSize);
  }
  if (hasColumns) {
    columnRemoved.assign(kTabled, 0);
    for (std::int64_t n = 1; n < kTabled; ++n) {
      columnRemoved[static_cast<std::size_t>(n)] = ColumnIsRemoved(removal, n) ? 1 : 0;
    }
    nextRemovedColumn.assign(kTabled + 1, RemovedColumnFrom(kTabled));
    for (std::int64_t n = kTabled - 1; n >= 1; --n) {
      const auto at = static_cast<std::size_t>(n);
      nextRemovedColumn[at] = columnRemoved[at] != 0 ? n : nextRemovedColumn[at + 1];
    }
  }
  if (hasFilters) {
    filtered.assign(kTabled, 0);
    for (const FieldFilter& filter : removal.filters) {
      if (filter.fieldNumber > 0) filtered[static_cast<std::size_t>(filter.fieldNumber)] = 1;
    }
  }
}

std::int64_t ScanSetup::RemovedColumnFrom(std::int64_t number) const {
  std::int64_t first = std::numeric_limits<std::int64_t>::max();
  for (const ColumnRange& range : rules->columns) {
    if (range.last >= number) first = std::min(first, std::max(range.first, number));
  }
  return first;
}

}  // namespace vorbel::detail
