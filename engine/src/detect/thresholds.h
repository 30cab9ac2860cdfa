// Every threshold that detection judges by, in one place, each with the
// reason for its value. The values were set on the real files and the
// generated files of the detection bench.
#pragma once

#include <cstddef>

namespace vorbel::detail {

// A reading is regular when at least this share of its data lines (comment
// and blank lines aside) hold the most common field count or one more: a
// last column that some lines leave out is common, one odd line in ten is
// a header, a footer or a line cut short.
inline constexpr double kRegularShare = 0.9;

// A ragged reading: lines of different counts (later rows with more
// fields, trailing empty fields left off), but at least two fields on this
// share of its data lines, with a delimiter of the lists or a control code.
// It reads a file that no other delimiter reads regularly.
inline constexpr double kRaggedShare = 0.95;

// Lines run together (no line delimiter, a fixed count of fields) are
// weighed only when the line breaks do not already cut the sample into
// lines of two fields or more on this share of its lines.
inline constexpr double kLineBreaksShare = 0.9;

// Quotes enclose fields when at most this share of the quoted fields does
// not close right before a delimiter; then the quoted reading wins, also
// where it gives fewer fields than reading the quotes as text.
inline constexpr double kQuoteMisfitShare = 0.02;

// A table lined up with blanks: at least this share of its data lines hold
// a gap of two blanks or more, or start with a space. Such a table has no
// single delimiter, unless one stands in the gaps: a delimiter of the lists
// beside a blank on at least kInGapShare of its occurrences (a padded ";"
// stands beside the padding at one end of most fields), another byte
// between two blanks as often (a ':' of "1959:2" never is).
inline constexpr double kAlignedShare = 0.3;
inline constexpr double kInGapShare = 0.4;

// Single spaces separate every field: this share of the data lines split
// at single spaces into the same count, two or more, with no gap wider.
inline constexpr double kSingleSpaceShare = 0.9;

// The confidence of a ragged reading: at most this much, since a ragged
// reading is right less often than a regular one.
inline constexpr double kRaggedConfidence = 0.85;

// The confidence of a reading that leaves line codes in its fields (half
// of a CR LF at the start of every line) is cut by this factor.
inline constexpr double kBlemishedConfidence = 0.5;

// Lines that tell a reading apart: with fewer data lines than this the
// confidence falls, as a few lines read alike under many choices.
inline constexpr double kLinesForFullConfidence = 8;

// A reading is blemished (line codes of another reading left in its
// fields) when more than this share of its lines hold a control code in a
// field, or start or end a field with CR or LF (in quotes, where line codes
// may stand, kQuotedHalfPairShare), or when this share of them starts with
// an empty field: the other half of a pair.
inline constexpr double kBlemishShare = 0.05;
inline constexpr double kQuotedHalfPairShare = 0.5;
inline constexpr double kEmptyFirstShare = 0.9;

// A letter, a digit or a byte of the values as the delimiter only where
// nothing else could be meant: this share of the lines alike, and at least
// kValueByteLines of them.
inline constexpr double kValueByteShare = 0.98;
inline constexpr double kValueByteLines = 10;

// Shares of lines closer than this tell two readings apart no better than
// chance.
inline constexpr double kShareTolerance = 0.03;

// A count of fields per line (no line delimiter) is taken where the columns
// it makes are this alike (the chance that two fields of a column have the
// same shape), and this much more alike than every field a line of its own.
inline constexpr double kPeriodAlikeness = 0.6;
inline constexpr double kPeriodGain = 0.15;

// Two readings that differ in their delimiters and tie: no clear winner,
// and the confidence is cut by this factor; the same delimiters read alike
// by another choice (separated, quoted) cut it by kAlikeRivalConfidence.
inline constexpr double kTieConfidence = 0.5;
inline constexpr double kAlikeRivalConfidence = 0.8;

}  // namespace vorbel::detail
