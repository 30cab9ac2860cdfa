// Realistic sources for the benchmarks: ten fields a line, 0 to 40 bytes
// each, a line number, a date and a decimal among them, about 3 % of fields
// holding a comma or a double quote (some at the first byte), a few bytes
// above 127. The quoted layout puts about one field in ten in double quotes
// instead, a third of those holding the field delimiter, a doubled quote or
// CR LF, and no other field begins with a quote. The CSV layouts are what a
// spreadsheet or a database exports: semicolons between the fields, CR LF
// at the end of a line (no delimiter behind its last field), one field in
// ten quoted; the short one has fields of 0 to 16 bytes. The TSV has a tab
// between the fields and LF at the end of a line; their bytes above 127 are
// UTF-8. The same seed always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vorbel/engine/conversion_options.h"

namespace vorbel::bench {

enum class Layout {
  EscCrLf,        // ESC after every field, CR LF after the last field's ESC
  CrLfFf,         // CR LF after every field, FF after the last one
  CrLfNone,       // CR LF after every field, no line delimiter, 10 fields a line
  EscCrLfQuoted,  // as EscCrLf, one field in ten in double quotes, read as quoted fields
  CsvQuoted,      // semicolons between the fields, CR LF, one field in ten quoted
  CsvShort,       // as CsvQuoted, fields of 0 to 16 bytes
  Tsv,            // tabs between the fields, LF
};

inline constexpr Layout kLayouts[] = {
    Layout::EscCrLf,   Layout::CrLfFf,   Layout::CrLfNone, Layout::EscCrLfQuoted,
    Layout::CsvQuoted, Layout::CsvShort, Layout::Tsv};

// Fields quoted now and then, read with quoted fields.
inline bool IsQuoted(Layout layout) {
  return layout == Layout::EscCrLfQuoted || layout == Layout::CsvQuoted ||
         layout == Layout::CsvShort;
}

// A delimiter between the fields of a line and another at its end.
inline bool IsSeparated(Layout layout) {
  return layout == Layout::CsvQuoted || layout == Layout::CsvShort || layout == Layout::Tsv;
}

inline std::string_view LayoutName(Layout layout) {
  switch (layout) {
    case Layout::EscCrLf:
      return "esc-crlf";
    case Layout::CrLfFf:
      return "crlf-ff";
    case Layout::CrLfNone:
      return "crlf-none";
    case Layout::EscCrLfQuoted:
      return "esc-crlf-quoted";
    case Layout::CsvQuoted:
      return "csv-quoted";
    case Layout::CsvShort:
      return "csv-short";
    case Layout::Tsv:
      return "tsv";
  }
  return "";
}

inline ConversionOptions LayoutOptions(Layout layout) {
  ConversionOptions options;
  const bool esc = layout == Layout::EscCrLf || layout == Layout::EscCrLfQuoted;
  options.inFieldDelimiter = esc ? DelimiterPair{27, 0} : DelimiterPair{13, 10};
  options.inLineDelimiter = esc                        ? DelimiterPair{13, 10}
                            : layout == Layout::CrLfFf ? DelimiterPair{12, 0}
                                                       : DelimiterPair{0, 0};
  options.fieldPerLine = 10;
  options.quoted = IsQuoted(layout);
  if (IsSeparated(layout)) {
    const bool tsv = layout == Layout::Tsv;
    options.inFieldDelimiter = DelimiterPair{tsv ? 9 : 59, 0};
    options.inLineDelimiter = tsv ? DelimiterPair{10, 0} : DelimiterPair{13, 10};
    options.separated = true;
  }
  return options;
}

class SourceGenerator {
 public:
  explicit SourceGenerator(Layout layout, std::uint64_t seed = 0x5eed2007)
      : layout_(layout), state_(seed) {}

  // Appends whole lines until `out` holds at least `size` bytes.
  void Fill(std::string& out, std::size_t size) {
    while (out.size() < size) Line(out);
  }

  void Line(std::string& out) {
    const bool esc = layout_ == Layout::EscCrLf || layout_ == Layout::EscCrLfQuoted;
    const bool separated = IsSeparated(layout_);
    const std::string_view fieldEnd = esc                      ? "\x1b"
                                      : layout_ == Layout::Tsv ? "\t"
                                      : separated              ? ";"
                                                               : "\r\n";
    ++line_;
    for (int field = 0; field < 10; ++field) {
      if (separated && field > 0) out += fieldEnd;
      switch (field) {
        case 0:
          out += std::to_string(line_);
          break;
        case 3: {
          char date[16];
          const unsigned day = static_cast<unsigned>(Next() % 3650);
          const unsigned year = 2000 + day / 365, month = 1 + day % 365 / 31, dom = 1 + day % 28;
          const int n = std::snprintf(date, sizeof date, "%04u-%02u-%02u", year, month, dom);
          out.append(date, static_cast<std::size_t>(n));
          break;
        }
        case 6: {
          const std::uint64_t cents = Next() % 10000000;
          out += std::to_string(cents / 100);
          out += '.';
          out += static_cast<char>('0' + cents / 10 % 10);
          out += static_cast<char>('0' + cents % 10);
          break;
        }
        default:
          Text(out);
          break;
      }
      if (!separated) out += fieldEnd;
    }
    if (esc || (separated && layout_ != Layout::Tsv)) out += "\r\n";
    if (layout_ == Layout::Tsv) out += '\n';
    if (layout_ == Layout::CrLfFf) out += '\f';
  }

 private:
  std::uint64_t Next() {
    // xorshift64*: quick, and the same everywhere.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }

  void Text(std::string& out) {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789     ";
    const std::uint64_t r = Next();
    const std::size_t length = r % (layout_ == Layout::CsvShort ? 17 : 41);
    const std::size_t start = out.size();
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < length; ++i) {
      if (i % 8 == 0) bits = Next();
      out += kLetters[(bits & 0xff) % kLetters.size()];
      bits >>= 8;
    }
    if (length == 0) return;
    const unsigned pick = static_cast<unsigned>((r >> 20) % 1000);
    if (IsQuoted(layout_) && pick < 140) {
      // Seven text fields a line: one in seven of them quoted.
      const std::string_view inside[] = {layout_ == Layout::EscCrLfQuoted ? "\x1b" : ";", "\"\"",
                                         "\r\n"};
      std::string quoted = out.substr(start);
      if (pick < 47) quoted.insert((r >> 32) % (length + 1), inside[pick % 3]);
      out.resize(start);
      out += '"';
      out += quoted;
      out += '"';
      return;
    }
    if (pick < 30) {
      // A comma or a quote, a third of them at the first byte.
      const std::size_t at = pick < 10 ? 0 : (r >> 32) % length;
      // A quote that would open a quoted field is a comma there.
      const bool quote = (pick & 1) != 0 && !(IsQuoted(layout_) && at == 0);
      out[start + at] = quote ? '"' : ',';
    } else if (pick < 40) {
      const std::size_t at = start + (r >> 32) % length;
      if (IsSeparated(layout_)) {
        // é in UTF-8, as the exports of today write it.
        out[at] = static_cast<char>(0xc3);
        out.insert(at + 1, 1, static_cast<char>(0xa9));
      } else {
        out[at] = static_cast<char>(0xe9);  // é in Latin-1
      }
    }
  }

  Layout layout_;
  std::uint64_t state_;
  std::uint64_t line_ = 0;
};

}  // namespace vorbel::bench
