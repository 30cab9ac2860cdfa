// FastScanner: what fields and lines take, and a byte at a time in any
// state, as the reference does.
//
// Generic code, as fast_scanner.h.
#pragma once

// Makes room for one block and follows the partial line if the writer
// moved it.
template <typename Kernel>
inline bool FastScanner<Kernel>::Rebase(std::size_t room) {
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

// Numbers the line that ends at `write`, with `fields` CSV fields, and
// either drops it (a removed line) or gives it its terminator and commits
// it. Returns where the next line starts. `hasLines` comes from the
// caller, which may hold it in a local.
template <typename Kernel>
inline char* FastScanner<Kernel>::CloseLine(char* write, std::int64_t fields, bool hasLines) {
  ++lineNumber_;
  if (hasLines && LineIsRemoved(*setup_.rules, lineNumber_)) return lineStart_;
  tally_.Line(fields, lineNumber_);
  write = QuoteLoneEmptyField(write, fields);
  std::memcpy(write, setup_.terminator, sizeof setup_.terminator);
  write += setup_.terminatorSize;
  writer_.CommitLine(write, fields);
  lineStart_ = write;
  return write;
}

// One byte in any state, exactly as the reference takes it.
template <typename Kernel>
inline ScanStatus FastScanner<Kernel>::Step(const unsigned char*& at, char*& out) {
  struct Actions {
    FastScanner& scanner;
    char*& out;
    void Text(int byte) {
      scanner.NoteTextAfterQuote();
      scanner.Append(out, static_cast<unsigned>(byte));
    }
    void Held(int code) {
      scanner.NoteTextAfterQuote();
      scanner.AppendHeld(out, code);
    }
    ScanStatus Field() { return scanner.CompleteField(out); }
    ScanStatus Line() {
      scanner.EndLine(out);
      return ScanStatus::Continue;
    }
    bool Fresh() const { return out == scanner.textStart_ && !scanner.quoteOpened_; }
    void Open() { scanner.quoteOpened_ = true; }
    void Close() { scanner.CloseQuote(out); }
  };
  return TakeByte(setup_, mode_, *at++, Actions{*this, out});
}

// Puts the opening quote in front of the field's text so far.
template <typename Kernel>
inline void FastScanner<Kernel>::Quote(char*& out) {
  if (quoted_) return;
  if (out != textStart_) {
    std::memmove(textStart_ + 1, textStart_, static_cast<std::size_t>(out - textStart_));
  }
  *textStart_++ = '"';
  ++out;
  quoted_ = true;
}

template <typename Kernel>
inline void FastScanner<Kernel>::Append(char*& out, unsigned byte) {
  if (byte == '"') {
    Quote(out);
    out[0] = '"';
    out[1] = '"';
    out += 2;
  } else {
    if (static_cast<int>(byte) == static_cast<unsigned char>(setup_.comma) || byte == '\r' ||
        byte == '\n') {
      Quote(out);
    }
    *out++ = static_cast<char>(byte);
  }
}

// A held-back delimiter code goes in undoubled, as the reference has it.
template <typename Kernel>
inline void FastScanner<Kernel>::AppendHeld(char*& out, int code) {
  if (code == '"' || code == static_cast<unsigned char>(setup_.comma) || code == '\r' ||
      code == '\n') {
    Quote(out);
  }
  *out++ = static_cast<char>(code);
}

// A line whose only field is empty is written as "", which a CSV reader
// does not skip as a blank line. `write` is the line's end.
template <typename Kernel>
inline char* FastScanner<Kernel>::QuoteLoneEmptyField(char* write, std::int64_t fields) const {
  if (fields != 1 || write != lineStart_) return write;
  write[0] = '"';
  write[1] = '"';
  return write + 2;
}

template <typename Kernel>
inline void FastScanner<Kernel>::Begin(char*& out) {
  fieldBase_ = out;
  if (fieldsJoined_ > 0) *out++ = setup_.comma;
  quoted_ = setup_.forceQuotes;
  if (quoted_) *out++ = '"';
  textStart_ = out;
}

template <typename Kernel>
inline ScanStatus FastScanner<Kernel>::CompleteField(char*& out) {
  if (out - textStart_ > static_cast<std::ptrdiff_t>(kMaxFieldText)) return TooLong();
  quoteOpened_ = quoteClosed_ = textAfterQuote_ = longInQuotes_ = false;
  const std::int64_t number = ++fieldsInLine_;
  const bool tabled = number < ScanSetup::kTabled;
  if (setup_.hasFilters && tabled && setup_.filtered[static_cast<std::size_t>(number)] &&
      FilterMarksLine(*setup_.rules, number,
                      std::string_view(textStart_, static_cast<std::size_t>(out - textStart_)))) {
    removalMark_ = true;
  }
  if (setup_.hasColumns && (tabled ? setup_.columnRemoved[static_cast<std::size_t>(number)] != 0
                                   : ColumnIsRemoved(*setup_.rules, number))) {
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
  if (setup_.l1 > 0) {
    // With separated fields InText looks for the line delimiter itself.
    if (!setup_.separated) mode_ = ScanMode::AfterField;
    Begin(out);
  } else if (number >= setup_.fieldsPerLine) {
    fieldBase_ = out;
    EndLine(out);
  } else {
    Begin(out);
  }
  return ScanStatus::Continue;
}

// Ends the line at the current field's base, dropping the field's prefix.
template <typename Kernel>
inline void FastScanner<Kernel>::EndLine(char*& out) {
  out = fieldBase_;
  ++lineNumber_;
  const bool removed =
      removalMark_ || (setup_.hasLines && LineIsRemoved(*setup_.rules, lineNumber_));
  if (removed) {
    out = lineStart_;
  } else {
    tally_.Line(fieldsJoined_, lineNumber_);
    out = QuoteLoneEmptyField(out, fieldsJoined_);
    std::memcpy(out, setup_.terminator, sizeof setup_.terminator);
    out += setup_.terminatorSize;
    writer_.CommitLine(out, fieldsJoined_);
    lineStart_ = out;
  }
  fieldsJoined_ = 0;
  fieldsInLine_ = 0;
  removalMark_ = false;
  Begin(out);
}
