/*
 * Opens a source file and hands its text out through SourceText, either byte for byte or turned
 * into UTF-8 from UTF-16, a code page or UTF-8 that needs mending. OpenSourceText reads the start
 * of the file, settles the format from the choice and the byte order mark, and passes what it read
 * past the mark to SourceText as a prefix, so no byte is read twice. Each Read then drains that
 * prefix before the file. The decoders keep unfinished characters between pieces, so Convert must
 * get the pieces in order and Finish must follow the last one.
 */
#include "vorbel/engine/source_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "code_pages.h"
#include "scan/text_kernels.h"
#include "vorbel/engine/conversion_run.h"

#ifdef _WIN32
#include "vorbel/os/windows_api.h"
#endif

namespace vorbel {
namespace {

// Large enough that a read costs little against its bytes, small enough to
// stay in the cache between the read and the decoding.
constexpr std::size_t kFilePiece = std::size_t{64} << 10;

// U+FFFD in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Writes three bytes and no terminator; out must have room for them.
std::size_t PutReplacement(char* out) {
  std::memcpy(out, kReplacement.data(), kReplacement.size());
  return kReplacement.size();
}

}  // namespace

// An empty name means the source carries neither a decoded encoding nor a UTF-8 mark.
std::string_view SourceFormat::name() const {
  if (decoded()) return EncodingTitle(encoding);
  return utf8Mark ? "UTF-8" : "";
}

std::string HighCodeMessage(SourceEncoding encoding) {
  if (IsUtf16(encoding)) {
    return std::string(kHighCodeWithUtf16);
  }
  return "A delimiter code above 127 cannot be used with a source read as " +
         std::string(EncodingTitle(encoding)) + ".";
}

CodePageDecoder::CodePageDecoder(SourceEncoding page)
    : CodePageDecoder(page, detail::ChosenTextKernels()) {}

// A page without a table of its own falls back on the first table. The kernels are held by
// address, so they must outlive the decoder.
CodePageDecoder::CodePageDecoder(SourceEncoding page, const detail::TextKernels& kernels)
    : upper_(detail::CodePageTableFor(page) != nullptr ? detail::CodePageTableFor(page)->upper
                                                       : detail::kCodePageTables[0].upper),
      kernels_(&kernels) {}

Utf8Decoder::Utf8Decoder() : kernels_(&detail::ChosenTextKernels()) {}

Utf16Decoder::Utf16Decoder(bool bigEndian) : Utf16Decoder(bigEndian, detail::ChosenTextKernels()) {}

// One byte is one character here, so nothing is held between calls and no Finish is needed. The
// kernel adds the bytes it had to replace to replaced_.
std::size_t CodePageDecoder::Convert(const unsigned char* in, std::size_t size, char* out) {
  return kernels_->codePage(upper_, in, size, out, replaced_);
}

// Takes one byte and returns how many bytes it wrote: 0 while a sequence is still open, up to 6
// when a broken sequence is followed by another bad byte, as in E2 FF. needed_ is the number of
// continuation bytes the lead byte asks for, and 0 means that no sequence is open.
std::size_t Utf8Decoder::Byte(unsigned char byte, char* out) {
  if (needed_ == 0) {
    if (byte < 0x80) {
      out[0] = static_cast<char>(byte);
      return 1;
    }
    // C0 and C1 could only begin overlong forms and 80 to BF cannot begin a character, so these
    // fall through to the replacement below.
    if (byte >= 0xC2 && byte <= 0xDF) {
      needed_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      // Only the second byte has narrower bounds: E0 80 would be an overlong form, and ED A0 would
      // begin a surrogate.
      if (byte == 0xE0) low_ = 0xA0;
      if (byte == 0xED) high_ = 0x9F;
      needed_ = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      // F0 below 90 would be overlong, and F4 above 8F would pass U+10FFFF.
      if (byte == 0xF0) low_ = 0x90;
      if (byte == 0xF4) high_ = 0x8F;
      needed_ = 3;
    } else {
      ++replaced_;
      return PutReplacement(out);
    }
    held_[0] = byte;
    seen_ = 0;
    return 0;
  }
  if (byte < low_ || byte > high_) {
    // The sequence so far is one replacement; the byte starts afresh.
    needed_ = 0;
    // The bounds must be back at their defaults before the byte is taken again, as it may be a
    // lead byte that narrows just one of them.
    low_ = 0x80;
    high_ = 0xBF;
    ++replaced_;
    const std::size_t written = PutReplacement(out);
    // The call goes one level deep at most, since needed_ is now 0. With E2 followed by 41, the
    // result is EF BF BD 41.
    return written + Byte(byte, out + written);
  }
  // The narrowed bounds held for the second byte alone; later bytes may be anything from 80 to BF.
  low_ = 0x80;
  high_ = 0xBF;
  // The lead byte sits at index 0, so seen_ is both the count of continuation bytes and the index
  // of the newest. For E2 82 AC, needed_ is 2: 82 returns 0, AC brings seen_ to 2 and all three
  // bytes are written.
  held_[++seen_] = byte;
  if (seen_ < needed_) return 0;
  const std::size_t length = needed_ + 1;
  std::memcpy(out, held_, length);
  needed_ = 0;
  return length;
}

// A character cut by the end of the piece stays in held_ and is completed by the next call.
std::size_t Utf8Decoder::Convert(const unsigned char* in, std::size_t size, char* out) {
  char* write = out;
  std::size_t at = 0;
  while (at < size) {
    // The bulk copy may run only between characters. With a sequence open, the next byte must go
    // through Byte, or an ASCII byte would be written ahead of the replacement it causes.
    if (needed_ == 0) {
      const std::size_t ascii = kernels_->asciiBytes(in + at, size - at, write);
      at += ascii;
      write += ascii;
      if (at == size) break;
    }
    // Moves on by one byte even when the kernel copied nothing, which guarantees that the loop
    // ends.
    write += Byte(in[at++], write);
  }
  return static_cast<std::size_t>(write - out);
}

// A sequence still open at the end of the source counts as one replacement, however many of its
// bytes were seen. The state is cleared, so a second call writes nothing.
std::size_t Utf8Decoder::Finish(char* out) {
  if (needed_ == 0) return 0;
  needed_ = 0;
  low_ = 0x80;
  high_ = 0xBF;
  ++replaced_;
  return PutReplacement(out);
}

// Sizes the string for the worst case and then cuts it to what was written. The count of replaced
// bytes is dropped with the decoder.
std::string Utf8FromCodePage(std::string_view bytes, SourceEncoding page) {
  std::string text(CodePageDecoder::MaxOutput(bytes.size()), '\0');
  CodePageDecoder decoder(page);
  text.resize(decoder.Convert(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                              text.data()));
  return text;
}

// Any ANSI code page not in the list gives Windows-1252, as does any platform other than Windows.
SourceEncoding SystemCodePage() {
#ifdef _WIN32
  switch (GetACP()) {
    case 1250:
      return SourceEncoding::Windows1250;
    case 1251:
      return SourceEncoding::Windows1251;
    case 28591:
      return SourceEncoding::Iso8859_1;
    case 28605:
      return SourceEncoding::Iso8859_15;
    case 850:
      return SourceEncoding::Cp850;
    case 437:
      return SourceEncoding::Cp437;
    default:
      break;
  }
#endif
  return SourceEncoding::Windows1252;
}

// Looks at both codes of both input delimiters: 127 passes, 128 does not.
bool HasHighDelimiterCode(const ConversionOptions& options) {
  for (const int code : {options.inFieldDelimiter.firstCode, options.inFieldDelimiter.secondCode,
                         options.inLineDelimiter.firstCode, options.inLineDelimiter.secondCode}) {
    if (code >= 128) return true;
  }
  return false;
}

// Takes one UTF-16 unit and returns the bytes written. A high surrogate is held until the next
// unit shows whether it has a partner, so the result can be 0, or as much as 6 when a replacement
// comes before a three-byte character.
std::size_t Utf16Decoder::Unit(unsigned unit, char* out) {
  std::size_t written = 0;
  if (highSurrogate_ != 0) {
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // Each half brings 10 bits. D83D DE00 gives 10000 + F400 + 200 = 1F600 in hex, written as F0
      // 9F 98 80.
      const unsigned point = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
      highSurrogate_ = 0;
      out[0] = static_cast<char>(0xF0 | (point >> 18));
      out[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      out[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out[3] = static_cast<char>(0x80 | (point & 0x3F));
      return 4;
    }
    // The high one had no partner; this unit is taken afresh.
    highSurrogate_ = 0;
    ++replaced_;
    written = PutReplacement(out);
    // Moves out past the replacement, so the branches below write from out[0] and add written to
    // their own length.
    out += written;
  }
  if (unit < 0x80) {
    out[0] = static_cast<char>(unit);
    return written + 1;
  }
  if (unit < 0x800) {
    out[0] = static_cast<char>(0xC0 | (unit >> 6));
    out[1] = static_cast<char>(0x80 | (unit & 0x3F));
    return written + 2;
  }
  // The unit held before was cleared above, so two high surrogates in a row give one replacement
  // and leave the second one waiting.
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    highSurrogate_ = unit;
    return written;
  }
  // A low surrogate that gets here had no high one before it.
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    ++replaced_;
    return written + PutReplacement(out);
  }
  // Surrogates are dealt with by now, so the unit is a whole character of three bytes: 20AC
  // becomes E2 82 AC.
  out[0] = static_cast<char>(0xE0 | (unit >> 12));
  out[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (unit & 0x3F));
  return written + 3;
}

// Pieces may end anywhere, even inside a unit: the odd byte waits in pendingByte_, where -1 stands
// for none, and a high surrogate waits in highSurrogate_.
std::size_t Utf16Decoder::Convert(const unsigned char* in, std::size_t size, char* out) {
  char* write = out;
  std::size_t at = 0;
  const auto unitAt = [&](unsigned first, unsigned second) {
    return bigEndian_ ? (first << 8) | second : first | (second << 8);
  };
  // The byte left from the last piece is the first half of this unit. An empty piece leaves it
  // waiting.
  if (pendingByte_ >= 0 && size > 0) {
    write += Unit(unitAt(static_cast<unsigned>(pendingByte_), in[0]), write);
    pendingByte_ = -1;
    at = 1;
  }
  while (size - at >= 2) {
    // With a high surrogate held, the next unit must pass through Unit, so that the replacement
    // comes before any ASCII that follows.
    if (highSurrogate_ == 0) {
      const std::size_t ascii = kernels_->asciiUnits(in + at, (size - at) / 2, write, bigEndian_);
      // The kernel counts units: each takes two bytes of input and gives one of output.
      at += 2 * ascii;
      write += ascii;
      if (size - at < 2) break;
    }
    write += Unit(unitAt(in[at], in[at + 1]), write);
    at += 2;
  }
  if (at < size) pendingByte_ = in[at];
  return static_cast<std::size_t>(write - out);
}

// An odd last byte writes nothing and is not counted as replaced; it only sets oddByte_, which has
// a notice of its own.
std::size_t Utf16Decoder::Finish(char* out) {
  std::size_t written = 0;
  if (highSurrogate_ != 0) {
    highSurrogate_ = 0;
    ++replaced_;
    written = PutReplacement(out);
  }
  if (pendingByte_ >= 0) {
    pendingByte_ = -1;
    oddByte_ = true;
  }
  return written;
}

std::vector<std::string> DecodingNotices(std::uint64_t replaced, bool oddByte) {
  std::vector<std::string> notices;
  if (replaced == 1) {
    notices.emplace_back("1 unpaired UTF-16 code unit was replaced by U+FFFD.");
  } else if (replaced > 1) {
    notices.push_back(std::to_string(replaced) +
                      " unpaired UTF-16 code units were replaced by U+FFFD.");
  }
  if (oddByte) notices.emplace_back(kOddUtf16Byte);
  return notices;
}

// Three undefined bytes in a code page read "3 bytes that ... leaves undefined were replaced by
// U+FFFD."
std::vector<std::string> DecodingNotices(SourceEncoding encoding, std::uint64_t replaced) {
  if (replaced == 0) return {};
  const bool one = replaced == 1;
  const std::string count = std::to_string(replaced);
  if (encoding == SourceEncoding::Utf8) {
    return {count +
            (one ? " sequence that is not UTF-8 was" : " sequences that are not UTF-8 were") +
            " replaced by U+FFFD."};
  }
  return {count + (one ? " byte that " : " bytes that ") + std::string(EncodingTitle(encoding)) +
          " leaves undefined " + (one ? "was" : "were") + " replaced by U+FFFD."};
}

SourceText::SourceText(std::unique_ptr<InputFile> file, SourceFormat format, std::string prefix)
    : file_(std::move(file)), format_(format), prefix_(std::move(prefix)) {
  // Without decoding the prefix stays as it is and Read hands it out first; no buffers are made.
  if (!decoding()) return;
  if (format_.utf16()) {
    utf16_.emplace(format_.encoding == SourceEncoding::Utf16Be);
  } else if (format_.encoding == SourceEncoding::Utf8) {
    utf8_.emplace();
  } else {
    page_.emplace(format_.encoding);
  }
  raw_.reset(new unsigned char[kFilePiece]);
  constexpr std::size_t kMost =
      std::max({Utf16Decoder::MaxOutput(kFilePiece), Utf8Decoder::MaxOutput(kFilePiece),
                CodePageDecoder::MaxOutput(kFilePiece)});
  // The 3 extra bytes hold the replacement that FinishDecoding may add behind a full piece. The
  // prefix is decoded into this buffer too, so it must not be longer than kFilePiece.
  decoded_.reset(new char[kMost + 3]);
  // What was read after the mark is the first of the text.
  decodedEnd_ = Decode(reinterpret_cast<const unsigned char*>(prefix_.data()), prefix_.size(),
                       decoded_.get());
  // Marks the prefix as used up, since its text now waits in decoded_.
  prefixAt_ = prefix_.size();
}

// The constructor sets exactly one of the three decoders when the source is decoded; this must not
// be called otherwise.
std::size_t SourceText::Decode(const unsigned char* in, std::size_t size, char* out) {
  if (utf16_) return utf16_->Convert(in, size, out);
  if (utf8_) return utf8_->Convert(in, size, out);
  return page_->Convert(in, size, out);
}

std::size_t SourceText::FinishDecoding(char* out) {
  if (utf16_) return utf16_->Finish(out);
  if (utf8_) return utf8_->Finish(out);
  return 0;
}

// All reads in sequence go through here, so the tally covers them. Relaxed order is enough for a
// count and a flag that publish no other data.
IoResult SourceText::ReadFile(char* buffer, std::size_t size) {
  IoResult got = file_->Read(buffer, size);
  fileBytes_.fetch_add(got.bytes, std::memory_order_relaxed);
  if (!got.ok()) readFailed_.store(true, std::memory_order_relaxed);
  return got;
}

IoResult SourceText::Read(char* buffer, std::size_t size) {
  // firstError_ is kept, so every call reports it again.
  if (firstError_) {
    readFailed_.store(true, std::memory_order_relaxed);
    return {0, firstError_};
  }
  if (!decoding()) {
    const std::size_t held = std::min(size, prefix_.size() - prefixAt_);
    std::memcpy(buffer, prefix_.data() + prefixAt_, held);
    prefixAt_ += held;
    // A request met by the prefix alone does not touch the file, and a waiting laterError_ is left
    // for the next call.
    if (held == size) return {held, std::nullopt};
    if (laterError_) {
      readFailed_.store(true, std::memory_order_relaxed);
      // The bytes read before the failure go out along with the error, which is then cleared.
      return {held, std::exchange(laterError_, std::nullopt)};
    }
    IoResult got = ReadFile(buffer + held, size - held);
    got.bytes += held;
    return got;
  }
  // Fills the whole buffer unless the source ends or fails, so one call may take several pieces,
  // and a piece may serve several calls.
  std::size_t filled = 0;
  while (filled < size) {
    if (decodedAt_ < decodedEnd_) {
      const std::size_t take = std::min(size - filled, decodedEnd_ - decodedAt_);
      std::memcpy(buffer + filled, decoded_.get() + decodedAt_, take);
      decodedAt_ += take;
      filled += take;
      continue;
    }
    if (ended_) break;
    IoResult got = ReadFile(reinterpret_cast<char*>(raw_.get()), kFilePiece);
    if (!got.ok()) return {filled, std::move(got.error)};
    // The buffer is fully drained at this point, so the new piece may overwrite it.
    decodedAt_ = 0;
    decodedEnd_ = Decode(raw_.get(), got.bytes, decoded_.get());
    // A short read is taken as the end of the file. Finish may run only here, once, or a character
    // cut between two pieces would be replaced instead of joined.
    if (got.bytes < kFilePiece) {
      ended_ = true;
      decodedEnd_ += FinishDecoding(decoded_.get() + decodedEnd_);
    }
  }
  return {filled, std::nullopt};
}

// An offset in decoded text does not tell where its bytes lie in the file, and an error still
// waiting must be told by Read first.
bool SourceText::HasPositionedReads() const {
  return !decoding() && !firstError_ && !laterError_ && file_->HasPositionedReads();
}

IoResult SourceText::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  if (decoding()) return {0, "positioned reads are not supported"};
  // Offsets count from the first byte after the mark: with a three-byte mark, offset 0 reads the
  // file at 3.
  return file_->ReadAt(offset + format_.markBytes, buffer, size);
}

// For a decoded source this is the size of the file, not of the text. Otherwise the mark is taken
// off, with the minimum keeping a file shorter than the mark from wrapping below zero.
std::optional<std::uint64_t> SourceText::Size() const {
  const std::optional<std::uint64_t> size = file_->Size();
  if (!size || decoding()) return size;
  return *size - std::min<std::uint64_t>(*size, format_.markBytes);
}

// Decoded text has no fixed ratio to its source, so the bytes read so far stand in. Otherwise 100
// bytes of text after a three-byte mark make 103.
std::uint64_t SourceText::FileBytesFor(std::uint64_t textBytes) const {
  return decoding() ? fileBytes() : textBytes + format_.markBytes;
}

// The counts are complete only once Read has reached the end, as Finish can still add to them.
std::vector<std::string> SourceText::notices() const {
  if (utf16_) return DecodingNotices(utf16_->replaced(), utf16_->oddByte());
  if (utf8_) return DecodingNotices(SourceEncoding::Utf8, utf8_->replaced());
  if (page_) return DecodingNotices(format_.encoding, page_->replaced());
  return {};
}

// The text returned is never null: a read that fails here is kept inside it and comes out through
// Read. A code page choice reads nothing in advance.
OpenedSource OpenSourceText(std::unique_ptr<InputFile> file, SourceEncoding choice) {
  SourceFormat format;
  std::string head;
  std::optional<std::string> laterError;
  const bool looksForMark =
      choice == SourceEncoding::Auto || choice == SourceEncoding::Utf8 || IsUtf16(choice);
  if (IsCodePage(choice)) format.encoding = choice;
  if (looksForMark) {
    char first[3];
    const bool utf8Sized = choice == SourceEncoding::Auto || choice == SourceEncoding::Utf8;
    IoResult got = file->Read(first, utf8Sized ? 3 : 2);
    if (!got.ok()) {
      // Told by the first read of the text, where a failed read of the
      // source is told anyway.
      std::unique_ptr<SourceText> text(new SourceText(std::move(file), format, {}));
      text->firstError_ = std::move(got.error);
      return {std::move(text), {}};
    }
    head.assign(first, got.bytes);
    const ByteOrderMark* mark = FindByteOrderMark(head);
    if (choice == SourceEncoding::Auto) {
      if (mark != nullptr && mark->encoding == SourceEncoding::Utf8) {
        // Kept byte for byte, the CSV marked as the source is.
        format = {SourceEncoding::Bytes, true, mark->bytes.size()};
      } else if (mark != nullptr) {
        format = {mark->encoding, false, mark->bytes.size()};
      } else if (got.bytes == 3) {
        // A CSV that claims UTF-8 needs a source that is: a look at its
        // start, kept as the first of the text.
        Sample more = ReadSample(*file, kUtf8SampleBytes - 3);
        head += more.bytes;
        laterError = std::move(more.error);
      }
      // Only a source without a mark is judged by its bytes. Plain ASCII, or an empty file, sets
      // neither flag.
      if (format.markBytes == 0) {
        const Utf8Look look = LookAtUtf8(head);
        format.notUtf8 = !look.valid;
        format.utf8Letters = look.valid && look.wide;
      }
    } else {
      // A chosen encoding sets apart its own mark only.
      format.encoding = choice;
      // The mark of another encoding stays in the text, so a little-endian mark under a big-endian
      // choice is decoded like any other unit.
      if (mark != nullptr && mark->encoding == choice) {
        format.markBytes = mark->bytes.size();
        format.utf8Mark = choice == SourceEncoding::Utf8;
      }
    }
  }
  // Taken before the mark is cut off, because fileBytes_ counts bytes of the file.
  const std::uint64_t read = head.size();
  std::unique_ptr<SourceText> text(
      new SourceText(std::move(file), format, head.substr(format.markBytes)));
  text->fileBytes_.store(read, std::memory_order_relaxed);
  text->laterError_ = std::move(laterError);
  return {std::move(text), {}};
}

// Reads on after short reads until the size is met, the file ends or a read fails. Bytes that came
// before a failure are kept beside the error.
Sample ReadSample(InputFile& file, std::size_t size) {
  Sample sample;
  sample.bytes.resize(size);
  std::size_t have = 0;
  while (have < size) {
    IoResult got = file.Read(sample.bytes.data() + have, size - have);
    have += got.bytes;
    if (!got.ok()) {
      sample.error = std::move(got.error);
      break;
    }
    if (got.bytes == 0) {
      sample.whole = true;
      break;
    }
  }
  sample.bytes.resize(have);
  // A file of exactly the requested size fills the sample without a read of 0 bytes, so only its
  // size can show that the sample is the whole of it.
  if (const auto whole = file.Size(); !sample.error && whole && *whole <= have) sample.whole = true;
  return sample;
}

// A refusal is a finding about the name, made before opening; error is set when the open itself
// fails. In both cases file stays null, which is what callers can test.
CheckedSource OpenCheckedSource(FileSystem& fileSystem, const std::filesystem::path& name) {
  CheckedSource checked;
  if (name.empty()) {
    checked.refusal = kNoSourceFile;
    return checked;
  }
  switch (fileSystem.FindFile(name).state) {
    case FindState::Found:
      break;
    case FindState::NotAFile:
      checked.refusal = PathText(name) + " is not a file.";
      return checked;
    case FindState::NotFound:
    case FindState::Failed:
      // A lookup that failed gets the same message as a missing file.
      checked.refusal = "The file " + PathText(name) + " does not exist.";
      return checked;
  }
  OpenResult<InputFile> opened = fileSystem.OpenRead(name);
  checked.file = std::move(opened.file);
  if (!checked.file) checked.error = std::move(opened.error);
  return checked;
}

// Only a failed open returns a null text with an error.
OpenedSource OpenSourceText(FileSystem& fileSystem, const std::filesystem::path& name,
                            SourceEncoding choice) {
  OpenResult<InputFile> opened = fileSystem.OpenRead(name);
  if (!opened.file) return {nullptr, std::move(opened.error)};
  return OpenSourceText(std::move(opened.file), choice);
}

// The first match in table order wins. The pointer leads into the table, so it stays valid after
// head changes or is gone.
const ByteOrderMark* FindByteOrderMark(std::string_view head) {
  for (const ByteOrderMark& mark : kByteOrderMarks) {
    if (head.starts_with(mark.bytes)) return &mark;
  }
  return nullptr;
}

// Guesses UTF-16 from where the zero bytes fall, since ASCII characters have a zero high byte:
// second in each pair for little-endian, first for big-endian. An odd last byte is left out.
Utf16Look LookForUtf16(std::string_view bytes) {
  std::size_t evenZeros = 0;
  std::size_t oddZeros = 0;
  const std::size_t pairs = bytes.size() / 2;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    evenZeros += bytes[i] == 0 ? 1 : 0;
    oddZeros += bytes[i + 1] == 0 ? 1 : 0;
  }
  Utf16Look look;
  // Asks for at least 30% zeros on one side, at most 5% on the other, and four pairs or more.
  // "a,b\n" in little-endian has 4 pairs, 4 odd zeros and no even ones: 40 >= 12 and 0 <= 4, so it
  // passes with a share of 1.
  if (pairs >= 4 && oddZeros * 10 >= pairs * 3 && evenZeros * 20 <= pairs) {
    look.encoding = SourceEncoding::Utf16Le;
  } else if (pairs >= 4 && evenZeros * 10 >= pairs * 3 && oddZeros * 20 <= pairs) {
    look.encoding = SourceEncoding::Utf16Be;
  } else {
    return look;
  }
  look.share = static_cast<double>(std::max(oddZeros, evenZeros)) / static_cast<double>(pairs);
  return look;
}

// Plain ASCII gives false: it is valid, but has nothing that tells UTF-8 from a code page.
bool LooksLikeUtf8(std::string_view bytes) {
  const Utf8Look look = LookAtUtf8(bytes);
  return look.valid && look.wide;
}

// Applies the same byte ranges as Utf8Decoder::Byte, so a change to one needs the same change in
// the other. It stops at the first fault, and wide is true there too, as only a byte of 80 or
// above can be one.
Utf8Look LookAtUtf8(std::string_view bytes) {
  bool wide = false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    wide = true;
    std::size_t length = 0;
    unsigned low = 0x80;   // the bounds of the second byte, which rule out
    unsigned high = 0xBF;  // overlong forms, surrogates and points past U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return {false, true};
    }
    for (std::size_t k = 1; k < length; ++k) {
      // A character cut by the end of the sample is no fault of the source.
      if (at + k >= bytes.size()) return {true, true};
      const auto next = static_cast<unsigned char>(bytes[at + k]);
      // Bytes present before a cut are still checked: a sample ending in E2 82 is valid, one
      // ending in E0 80 is not.
      if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return {false, true};
    }
    at += length;
  }
  return {true, wide};
}

// Decoded choices and Bytes are answered without touching the file. Otherwise the source is opened
// and its mark or its first bytes decide; one that cannot be opened gives false.
bool RemovalTextsAreUtf8(FileSystem& fileSystem, const std::filesystem::path& name,
                         SourceEncoding choice) {
  if (IsDecoded(choice)) return true;
  if (choice == SourceEncoding::Bytes) return false;
  CheckedSource checked = OpenCheckedSource(fileSystem, name);
  if (!checked.file) return false;
  OpenedSource opened = OpenSourceText(std::move(checked.file), choice);
  // No null test is needed, as this overload returns a text even when its first read failed.
  const SourceFormat& format = opened.text->format();
  return format.marksCsv() || format.utf8Letters;
}

}  // namespace vorbel
