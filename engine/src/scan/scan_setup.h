// The options and rules in the form the scanners read, built once per run
// outside the units of the instruction sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/record_scanner.h"
#include "vorbel/engine/removal_rules.h"

namespace vorbel::detail {

// The codes the plain windows' kernels look for.
struct PlainCodes {
  unsigned char f1, l1, l2, f2;
  unsigned char comma;  // the CSV's field delimiter: "the comma" in the kernels
};

// Which window the main pass takes in InText, beside TextWindow, which
// takes any window event by event. The plain windows take a window whole:
// a field delimiter of one code (Plain, and Separated for separated
// fields) or of two different codes (Pair), a line delimiter sharing no
// code with it, no field filter, and no delimiter code that a CSV field
// would have to quote. Separated and Pair also leave forced quotes and
// removed columns to TextWindow.
enum class WindowPath { Text, Plain, Separated, Pair };

// The same for the line count, which needs the delimiters only: which
// fields are kept or quoted makes no line more or less. Lines of text
// alone (no byte is F1, no separated fields) have nothing to count.
enum class CountPath { TextOnly, Window, Plain, Separated, Pair };

struct ScanSetup : DelimiterCodes {
  ScanSetup(const ConversionOptions& options, const RemovalRules& rules);

  std::int64_t fieldsPerLine;
  char terminator[8] = {};
  std::size_t terminatorSize = 0;
  bool forceQuotes;
  // The CSV's field delimiter; "the comma" in the scanners stands for it.
  char comma;
  // false: a terminator too long for the fixed room per byte, or one with a
  // byte other than CR and LF, which the kernels do not look for in the text
  bool usable;
  const RemovalRules* rules;
  bool hasFilters, hasColumns, hasLines;
  // Indexed by field number below kTabled.
  static constexpr std::int64_t kTabled = 32768;
  std::vector<unsigned char> columnRemoved;
  // The first removed column at or after n, for n below kTabled, so that a
  // walk can pass over the kept fields before it; INT64_MAX when none is.
  std::vector<std::int64_t> nextRemovedColumn;
  // The same for any `number`, from the rules.
  std::int64_t RemovedColumnFrom(std::int64_t number) const;
  std::vector<unsigned char> filtered;
  bool f1IsByte;             // F1 can match a byte at all
  unsigned char needle;      // F1 when it can, else a byte the text test looks for anyway
  unsigned char lineNeedle;  // L1 where InText looks for it, else needle
  WindowPath path = WindowPath::Text;
  // On the plain path: with forced quotes every field end is handled on
  // its own, with removed columns the ends of removed fields; else only
  // the line ends.
  bool plainWalk = false;
  CountPath countPath = CountPath::TextOnly;
  PlainCodes plainCodes = {};
};

}  // namespace vorbel::detail
