// The fast main pass and line count: the reference scanner's transitions,
// taken a span at a time.
//
// In InText only three byte values matter: F1, the double quote and the
// comma. A kernel copies the text up to the next of them straight into the
// writer's buffer, where the CSV line is built in place: each field starts
// with its comma (and its opening quote when quoting is forced); the opening
// quote of a field that turns out to need one is inserted when its first
// quote or comma arrives. The other three states see one byte each and run
// byte by byte, exactly as the reference does.
//
// What keeps this identical to the reference:
// - the field text is the bytes from textStart_ to the write position, quotes
//   doubled, so its length and the filters see what the reference's
//   fieldText holds; the CSV line is the bytes from lineStart_ to the field's
//   base;
// - the field length only grows between completions, so checking it before
//   each completion and at the end of each block stops at the same line as
//   a check after every byte;
// - a removed column or line is built like any other and then cut off.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "simd/kernels.h"
#include "vorbel/conversion_options.h"
#include "vorbel/csv_writer.h"
#include "vorbel/record_scanner.h"
#include "vorbel/removal_rules.h"

namespace vorbel::detail {

// The options and rules in the form the kernels' code reads, built outside
// the kernels' translation units.
struct ScanSetup {
  ScanSetup(const ConversionOptions& options, const RemovalRules& rules);

  int f1, f2, l1, l2;  // as the reference normalises them
  std::int64_t fieldsPerLine;
  char terminator[8] = {};
  std::size_t terminatorSize = 0;
  bool forceQuotes;
  bool usable;  // false: a terminator too long for the fixed room per byte
  const RemovalRules* rules;
  bool hasFilters, hasColumns, hasLines;
  // Indexed by field number below kTabled.
  static constexpr std::int64_t kTabled = 32768;
  std::vector<unsigned char> columnRemoved;
  std::vector<unsigned char> filtered;
  bool f1IsByte;         // F1 can match a byte at all
  unsigned char needle;  // F1 when it can, else a byte the text test looks for anyway
};

class BlockScanner {
 public:
  virtual ~BlockScanner() = default;
  virtual ScanStatus Feed(std::string_view bytes) = 0;
  virtual ScanStatus Finish() = 0;
  virtual std::int64_t lineNumber() const = 0;
};

class BlockCounter {
 public:
  virtual ~BlockCounter() = default;
  virtual void Feed(std::string_view bytes) = 0;
  virtual std::int64_t Total() const = 0;
};

template <typename Kernel>
class FastScanner final : public BlockScanner {
 public:
  FastScanner(const ScanSetup& setup, CsvWriter& writer)
      : s_(setup),
        writer_(writer),
        text_(Kernel::Make(setup.needle, '"', ',')),
        lineStart_(writer.lineStart()) {
    char* out = lineStart_;
    Begin(out);
    out_ = out;
  }

  // The bytes must have kReadSlack readable bytes behind them.
  ScanStatus Feed(std::string_view bytes) override {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    while (n > 0) {
      const std::size_t piece = n < kPiece ? n : kPiece;
      if (const ScanStatus status = FeedPiece(p, piece); status != ScanStatus::Continue) {
        return status;
      }
      p += piece;
      n -= piece;
    }
    return ScanStatus::Continue;
  }

  ScanStatus Finish() override {
    if (fieldBase_ == lineStart_) return ScanStatus::Continue;
    if (!Rebase(16)) return ScanStatus::WriteFailed;
    char* out = fieldBase_;
    EndLine(out);
    out_ = out;
    return ScanStatus::Continue;
  }

  std::int64_t lineNumber() const override { return lineNumber_; }

 private:
  static constexpr std::size_t kPiece = 512;

  // Makes room for one piece and follows the partial line if the writer
  // moved it.
  bool Rebase(std::size_t room) {
    const std::size_t partial = static_cast<std::size_t>(out_ - lineStart_);
    const std::ptrdiff_t base = fieldBase_ - lineStart_;
    const std::ptrdiff_t text = textStart_ - lineStart_;
    if (!writer_.Prepare(partial, room)) return false;
    lineStart_ = writer_.lineStart();
    out_ = lineStart_ + partial;
    fieldBase_ = lineStart_ + base;
    textStart_ = lineStart_ + text;
    return true;
  }

  ScanStatus FeedPiece(const unsigned char* p, std::size_t n) {
    if (!Rebase(n * (4 + s_.terminatorSize) + 2 * Kernel::kWidth + 16)) {
      return ScanStatus::WriteFailed;
    }
    const unsigned char* const end = p + n;
    char* out = out_;
    const int f1 = s_.f1;
    const int f2 = s_.f2;
    const int l1 = s_.l1;
    const int l2 = s_.l2;
    ScanStatus status = ScanStatus::Continue;
    while (p < end) {
      if (mode_ == ScanMode::InText) {
        const std::size_t k = Kernel::CopyText(p, static_cast<std::size_t>(end - p), out, text_);
        p += k;
        out += k;
        if (p == end) break;
        const unsigned b = *p++;
        if (static_cast<int>(b) == f1) {
          if (f2 > 0) {
            mode_ = ScanMode::FieldDelimiterPending;
          } else if ((status = CompleteField(out)) != ScanStatus::Continue) {
            break;
          }
        } else {
          Append(out, b);
        }
        continue;
      }
      const unsigned b = *p++;
      switch (mode_) {
        case ScanMode::FieldDelimiterPending:
          mode_ = ScanMode::InText;
          if (static_cast<int>(b) == f2) {
            status = CompleteField(out);
          } else {
            AppendHeld(out, f1);
            Append(out, b);
          }
          break;
        case ScanMode::AfterField:
          if (static_cast<int>(b) == l1) {
            if (l2 > 0) {
              mode_ = ScanMode::LineDelimiterPending;
            } else {
              mode_ = ScanMode::InText;
              EndLine(out);
            }
          } else {
            mode_ = ScanMode::InText;
            Append(out, b);
          }
          break;
        case ScanMode::LineDelimiterPending:
          mode_ = ScanMode::InText;
          if (static_cast<int>(b) == l2) {
            EndLine(out);
          } else {
            AppendHeld(out, l1);
            Append(out, b);
          }
          break;
        case ScanMode::InText:
          break;
      }
      if (status != ScanStatus::Continue) break;
    }
    out_ = out;
    if (status != ScanStatus::Continue) return status;
    if (out - textStart_ > static_cast<std::ptrdiff_t>(kMaxFieldText)) {
      return ScanStatus::FieldTooLong;
    }
    return ScanStatus::Continue;
  }

  // Puts the opening quote in front of the field's text so far.
  void Quote(char*& out) {
    if (quoted_) return;
    std::memmove(textStart_ + 1, textStart_, static_cast<std::size_t>(out - textStart_));
    *textStart_++ = '"';
    ++out;
    quoted_ = true;
  }

  void Append(char*& out, unsigned b) {
    if (b == '"') {
      Quote(out);
      out[0] = '"';
      out[1] = '"';
      out += 2;
    } else {
      if (b == ',') Quote(out);
      *out++ = static_cast<char>(b);
    }
  }

  // A held-back delimiter code goes in undoubled, as the reference has it.
  void AppendHeld(char*& out, int code) {
    if (code == '"' || code == ',') Quote(out);
    *out++ = static_cast<char>(code);
  }

  void Begin(char*& out) {
    fieldBase_ = out;
    if (fieldsJoined_ > 0) *out++ = ',';
    quoted_ = s_.forceQuotes;
    if (quoted_) *out++ = '"';
    textStart_ = out;
  }

  ScanStatus CompleteField(char*& out) {
    if (out - textStart_ > static_cast<std::ptrdiff_t>(kMaxFieldText)) {
      return ScanStatus::FieldTooLong;
    }
    const std::int64_t number = ++fieldsInLine_;
    const bool tabled = number < ScanSetup::kTabled;
    if (s_.hasFilters && tabled && s_.filtered[static_cast<std::size_t>(number)] &&
        FilterMarksLine(*s_.rules, number,
                        std::string_view(textStart_, static_cast<std::size_t>(out - textStart_)))) {
      removalMark_ = true;
    }
    if (s_.hasColumns && (tabled ? s_.columnRemoved[static_cast<std::size_t>(number)] != 0
                                 : ColumnIsRemoved(*s_.rules, number))) {
      out = fieldBase_;
    } else {
      if (quoted_) *out++ = '"';
      ++fieldsJoined_;
      if (out - lineStart_ > static_cast<std::ptrdiff_t>(kMaxCsvLine)) {
        out = lineStart_;
        fieldBase_ = textStart_ = lineStart_;
        return ScanStatus::LineTooLong;
      }
    }
    if (s_.l1 > 0) {
      mode_ = ScanMode::AfterField;
      Begin(out);
    } else if (number >= s_.fieldsPerLine) {
      fieldBase_ = out;
      EndLine(out);
    } else {
      Begin(out);
    }
    return ScanStatus::Continue;
  }

  // Ends the line at the current field's base, dropping the field's prefix.
  void EndLine(char*& out) {
    out = fieldBase_;
    ++lineNumber_;
    const bool removed = removalMark_ || (s_.hasLines && LineIsRemoved(*s_.rules, lineNumber_));
    if (removed) {
      out = lineStart_;
    } else {
      std::memcpy(out, s_.terminator, sizeof s_.terminator);
      out += s_.terminatorSize;
      writer_.CommitLine(out, fieldsJoined_);
      lineStart_ = out;
    }
    fieldsJoined_ = 0;
    fieldsInLine_ = 0;
    removalMark_ = false;
    Begin(out);
  }

  const ScanSetup& s_;
  CsvWriter& writer_;
  typename Kernel::Set text_;
  ScanMode mode_ = ScanMode::InText;
  char* lineStart_;
  char* fieldBase_ = nullptr;  // where the current field's comma goes
  char* textStart_ = nullptr;  // where its text starts, behind any opening quote
  char* out_ = nullptr;
  bool quoted_ = false;
  bool removalMark_ = false;
  std::int64_t fieldsInLine_ = 0;
  std::int64_t fieldsJoined_ = 0;
  std::int64_t lineNumber_ = 0;
};

template <typename Kernel>
class FastCounter final : public BlockCounter {
 public:
  explicit FastCounter(const ScanSetup& setup)
      : s_(setup), delimiter_(Kernel::Make(setup.needle, setup.needle, setup.needle)) {}

  // The bytes must have kReadSlack readable bytes behind them.
  void Feed(std::string_view bytes) override {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    const int f2 = s_.f2;
    const int l1 = s_.l1;
    const int l2 = s_.l2;
    while (p < end) {
      if (mode_ == ScanMode::InText) {
        if (!s_.f1IsByte) return;  // nothing but text
        const std::size_t k = Kernel::Find(p, static_cast<std::size_t>(end - p), delimiter_);
        if (k > 0) hasText_ = true;
        p += k;
        if (p == end) return;
        ++p;
        if (f2 > 0) {
          mode_ = ScanMode::FieldDelimiterPending;
        } else {
          FieldDone();
        }
        continue;
      }
      const int b = *p++;
      switch (mode_) {
        case ScanMode::FieldDelimiterPending:
          mode_ = ScanMode::InText;
          if (b == f2) {
            FieldDone();
          } else {
            hasText_ = true;
          }
          break;
        case ScanMode::AfterField:
          if (b == l1) {
            if (l2 > 0) {
              mode_ = ScanMode::LineDelimiterPending;
            } else {
              mode_ = ScanMode::InText;
              LineDone();
            }
          } else {
            mode_ = ScanMode::InText;
            hasText_ = true;
          }
          break;
        case ScanMode::LineDelimiterPending:
          mode_ = ScanMode::InText;
          if (b == l2) {
            LineDone();
          } else {
            hasText_ = true;
          }
          break;
        case ScanMode::InText:
          break;
      }
    }
  }

  std::int64_t Total() const override {
    return lineNumber_ + ((retainedFields_ >= 2 || retainedText_) ? 1 : 0);
  }

 private:
  void FieldDone() {
    const std::int64_t number = ++fieldsInLine_;
    const bool removed =
        s_.hasColumns &&
        (number < ScanSetup::kTabled ? s_.columnRemoved[static_cast<std::size_t>(number)] != 0
                                     : ColumnIsRemoved(*s_.rules, number));
    if (!removed) {
      ++retainedFields_;
      if (hasText_ || s_.forceQuotes) retainedText_ = true;
    }
    hasText_ = false;
    if (s_.l1 > 0) {
      mode_ = ScanMode::AfterField;
    } else if (number >= s_.fieldsPerLine) {
      LineDone();
    }
  }

  void LineDone() {
    ++lineNumber_;
    fieldsInLine_ = 0;
    retainedFields_ = 0;
    retainedText_ = false;
  }

  const ScanSetup& s_;
  typename Kernel::Set delimiter_;
  ScanMode mode_ = ScanMode::InText;
  bool hasText_ = false;
  bool retainedText_ = false;
  std::int64_t fieldsInLine_ = 0;
  std::int64_t retainedFields_ = 0;
  std::int64_t lineNumber_ = 0;
};

// The AVX2 kernels live in a translation unit of their own, built for that
// instruction set; null when the build has none.
BlockScanner* NewAvx2Scanner(const ScanSetup& setup, CsvWriter& writer);
BlockCounter* NewAvx2Counter(const ScanSetup& setup);

}  // namespace vorbel::detail
