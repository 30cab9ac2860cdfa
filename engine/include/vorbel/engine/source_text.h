// The source as the scanner reads it. A byte order mark at its start is no
// data: a UTF-8 mark is set apart; a UTF-16 source, a source read as UTF-8 and
// one in a code page are turned into UTF-8 as they are read. Every rule of
// the conversion then applies to that text, so the scanner and the line
// count never see anything but bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/file_system.h"
#include "vorbel/engine/sinks.h"

namespace vorbel {

namespace detail {
// The decoding kernels of one instruction set (scan/text_kernels.h); the
// decoders run those of the process's scan implementation unless given
// others, as tests give each in turn.
struct TextKernels;
}  // namespace detail

inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
inline constexpr std::string_view kHighCodeWithUtf16 =
    "A delimiter code above 127 cannot be used with a UTF-16 source.";
inline constexpr std::string_view kOddUtf16Byte =
    "The source ended in the middle of a UTF-16 code unit; that byte was not converted.";
// A CSV declared UTF-8 by its mark must hold UTF-8: a source of bytes that
// are none is refused before anything is written.
inline constexpr std::string_view kNotUtf8ForMark =
    "The source is not UTF-8; choose its encoding (for example Windows-1252).";
inline constexpr std::string_view kUtf8WithoutMark =
    "The source is UTF-8 without a byte order mark; a spreadsheet shows its letters right only "
    "with the UTF-8 mark for Excel.";
inline RunMessage Utf8WithoutMarkNotice() {
  return RunMessage::Noticed(std::string(kUtf8WithoutMark), NoticeOf(NoticeKind::Utf8WithoutMark));
}
// The byte order marks a source may start with, and what each says it is:
// the one table of the reading layer and of detection.
struct ByteOrderMark {
  std::string_view bytes;
  SourceEncoding encoding;
};
inline constexpr ByteOrderMark kByteOrderMarks[] = {
    {"\xFF\xFE", SourceEncoding::Utf16Le},
    {"\xFE\xFF", SourceEncoding::Utf16Be},
    {kUtf8Mark, SourceEncoding::Utf8},
};
// The mark `head` starts with; null for none.
const ByteOrderMark* FindByteOrderMark(std::string_view head);

// The first part of a source that every look at it takes: the look for
// UTF-8, detection, the notices of a run and of the preview.
inline constexpr std::size_t kSampleBytes = std::size_t{64} << 10;
// How much of a source read by Auto is looked at for UTF-8.
inline constexpr std::size_t kUtf8SampleBytes = kSampleBytes;

// The first `size` bytes of a file, read until there are that many or the
// file ends: `whole` when they are all of it, `error` a failed read (with
// the bytes before it kept).
struct Sample {
  std::string bytes;
  bool whole = false;
  std::optional<std::string> error;
};
Sample ReadSample(InputFile& file, std::size_t size = kSampleBytes);

// What the start of a source showed, as it is then read.
struct SourceFormat {
  SourceEncoding encoding = SourceEncoding::Bytes;  // Bytes or the one decoded: never Auto
  bool utf8Mark = false;                            // a UTF-8 mark was set apart
  std::size_t markBytes = 0;                        // the mark's length at the start of the file
  // Read by Auto without a mark, what its first kUtf8SampleBytes showed: not
  // UTF-8, or UTF-8 holding characters beyond ASCII.
  bool notUtf8 = false;
  bool utf8Letters = false;

  bool utf16() const { return IsUtf16(encoding); }
  bool decoded() const { return IsDecoded(encoding); }
  // The text is declared UTF-8, so the CSV starts with the mark.
  bool marksCsv() const { return decoded() || utf8Mark; }
  // "UTF-16LE", "Windows-1252", "UTF-8" (also a source with its mark), or
  // empty for bytes as they stand.
  std::string_view name() const;
  friend bool operator==(const SourceFormat&, const SourceFormat&) = default;
};

// True when a delimiter code cannot name a character of a decoded source's
// text: one of 128 or more, which in UTF-8 is a piece of a character.
bool HasHighDelimiterCode(const ConversionOptions& options);
// The refusal of such a code with a source read in `encoding`.
std::string HighCodeMessage(SourceEncoding encoding);

// The bytes of a single-byte code page to UTF-8, a table lookup per byte
// beyond ASCII (runs of ASCII are copied by vectors where there are any). A
// byte the page leaves undefined becomes U+FFFD and is counted.
class CodePageDecoder {
 public:
  explicit CodePageDecoder(SourceEncoding page);
  CodePageDecoder(SourceEncoding page, const detail::TextKernels& kernels);
  static constexpr std::size_t MaxOutput(std::size_t size) { return size * 3; }
  std::size_t Convert(const unsigned char* in, std::size_t size, char* out);
  std::uint64_t replaced() const { return replaced_; }

 private:
  const std::uint32_t* upper_;
  const detail::TextKernels* kernels_;
  std::uint64_t replaced_ = 0;
};

// Bytes that should be UTF-8, checked in pieces of any length: a sequence
// that is none (the longest start of one that could still be, or a single
// byte) becomes U+FFFD and is counted, as the WHATWG decoder does.
class Utf8Decoder {
 public:
  Utf8Decoder();
  explicit Utf8Decoder(const detail::TextKernels& kernels) : kernels_(&kernels) {}
  static constexpr std::size_t MaxOutput(std::size_t size) { return size * 3 + 3; }
  std::size_t Convert(const unsigned char* in, std::size_t size, char* out);
  // The end of the source: a sequence cut short becomes U+FFFD (3 bytes).
  std::size_t Finish(char* out);
  std::uint64_t replaced() const { return replaced_; }

 private:
  std::size_t Byte(unsigned char byte, char* out);

  const detail::TextKernels* kernels_;
  unsigned char held_[4] = {};
  unsigned needed_ = 0;
  unsigned seen_ = 0;
  unsigned low_ = 0x80;
  unsigned high_ = 0xBF;
  std::uint64_t replaced_ = 0;
};

// Bytes of a code page to UTF-8 in one piece, for a short text shown to the
// user (a preview cell); undefined bytes become U+FFFD.
std::string Utf8FromCodePage(std::string_view bytes, SourceEncoding page);
// The code page a text of bytes that are not UTF-8 is shown in: the system's
// ANSI code page on Windows when the list has it, Windows-1252 otherwise.
SourceEncoding SystemCodePage();

// UTF-16 code units to UTF-8, in pieces of any length: an odd byte and a
// high surrogate wait for the next piece. An unpaired surrogate becomes
// U+FFFD.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool bigEndian);
  Utf16Decoder(bool bigEndian, const detail::TextKernels& kernels)
      : kernels_(&kernels), bigEndian_(bigEndian) {}
  // The most bytes Convert writes for `size` bytes in.
  static constexpr std::size_t MaxOutput(std::size_t size) { return (size / 2 + 2) * 3; }
  // Converts `size` bytes to `out`; returns the bytes written.
  std::size_t Convert(const unsigned char* in, std::size_t size, char* out);
  // The end of the source: a waiting high surrogate is replaced (at most 3
  // bytes written), an odd byte dropped and remembered.
  std::size_t Finish(char* out);

  std::uint64_t replaced() const { return replaced_; }
  bool oddByte() const { return oddByte_; }

 private:
  std::size_t Unit(unsigned unit, char* out);

  const detail::TextKernels* kernels_;
  bool bigEndian_;
  int pendingByte_ = -1;
  unsigned highSurrogate_ = 0;
  std::uint64_t replaced_ = 0;
  bool oddByte_ = false;
};

// The notices a UTF-16 source leaves at its end, in the order shown.
std::vector<std::string> DecodingNotices(std::uint64_t replaced, bool oddByte);
// The notices of a source read as UTF-8 or in a code page.
std::vector<std::string> DecodingNotices(SourceEncoding encoding, std::uint64_t replaced);

struct OpenedSource;

// An open source read as its format says. It owns the file. Reads go to the
// file through it only, so that it can tell how many of the file's bytes
// were read (positioned reads aside) and whether a read failed; both may be
// asked on another thread while a reader thread reads.
class SourceText final : public InputFile {
 public:
  IoResult Read(char* buffer, std::size_t size) override;
  // Only where the text is the file's bytes past the mark.
  bool HasPositionedReads() const override;
  IoResult ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override;
  // Of the text, past the mark; for a decoded source the file's size, which
  // only tells that there is something to read ahead.
  std::optional<std::uint64_t> Size() const override;
  std::optional<std::int64_t> ModifiedTime() const override { return file_->ModifiedTime(); }
  std::optional<std::int64_t> ChangeTime() const override { return file_->ChangeTime(); }
  std::optional<std::uint32_t> Permissions() const override { return file_->Permissions(); }
  std::optional<FileIdentity> Identity() const override { return file_->Identity(); }

  const SourceFormat& format() const { return format_; }
  InputFile& file() { return *file_; }
  const InputFile& file() const { return *file_; }
  // The file's bytes read through Read, the mark included.
  std::uint64_t fileBytes() const { return fileBytes_.load(std::memory_order_relaxed); }
  // The file's bytes behind `textBytes` bytes read of the text: for a
  // decoded source those read so far.
  std::uint64_t FileBytesFor(std::uint64_t textBytes) const;
  bool readFailed() const { return readFailed_.load(std::memory_order_relaxed); }
  // What the decoding leaves to say, once the text was read to its end.
  std::vector<std::string> notices() const;

 private:
  friend OpenedSource OpenSourceText(std::unique_ptr<InputFile> file, SourceEncoding choice);
  SourceText(std::unique_ptr<InputFile> file, SourceFormat format, std::string prefix);
  IoResult ReadFile(char* buffer, std::size_t size);
  bool decoding() const { return format_.decoded(); }
  std::size_t Decode(const unsigned char* in, std::size_t size, char* out);
  std::size_t FinishDecoding(char* out);

  std::unique_ptr<InputFile> file_;
  SourceFormat format_;
  std::string prefix_;                     // bytes read to look for the mark that are text
  std::optional<std::string> firstError_;  // the look for the mark failed
  std::optional<std::string> laterError_;  // the look at the sample failed behind the prefix
  std::size_t prefixAt_ = 0;
  std::optional<Utf16Decoder> utf16_;
  std::optional<Utf8Decoder> utf8_;
  std::optional<CodePageDecoder> page_;
  std::unique_ptr<unsigned char[]> raw_;
  std::unique_ptr<char[]> decoded_;
  std::size_t decodedAt_ = 0;
  std::size_t decodedEnd_ = 0;
  bool ended_ = false;
  std::atomic<std::uint64_t> fileBytes_{0};
  std::atomic<bool> readFailed_{false};
};

struct OpenedSource {
  std::unique_ptr<SourceText> text;
  std::string error;  // the description of a failed opening, when text is null
};

// A source named by the user, checked the one way the run, the preview and
// detection check it (a name given, a file of that name, a plain file) and
// opened; or why not: `refusal` the whole message when the check said no,
// `error` the platform's description when the open failed.
struct CheckedSource {
  std::unique_ptr<InputFile> file;
  std::string refusal;
  std::string error;
};
CheckedSource OpenCheckedSource(FileSystem& fileSystem, const std::filesystem::path& name);

// Reads the first bytes of `file` to find its format: with Auto by a mark
// (FF FE, FE FF, EF BB BF), and without one the first kUtf8SampleBytes for
// whether they are UTF-8; with Utf16Le, Utf16Be or Utf8 as said (a mark of
// that kind is skipped); with a code page or Bytes none. A failed read there
// is the answer of the text's first read, so a source fails where it always
// did.
OpenedSource OpenSourceText(std::unique_ptr<InputFile> file, SourceEncoding choice);
// Opens the file of that name and reads it the way a run does.
OpenedSource OpenSourceText(FileSystem& fileSystem, const std::filesystem::path& name,
                            SourceEncoding choice);

// How the window hands removal texts to a run on this source: true for
// UTF-8 (a decoded source, a UTF-8 mark, or with Auto a start of the source
// that is valid UTF-8 holding non-ASCII bytes), false for the local code
// page. A source that cannot be read is false, unless it is to be decoded.
bool RemovalTextsAreUtf8(FileSystem& fileSystem, const std::filesystem::path& name,
                         SourceEncoding choice);
// The test behind it on the first bytes of a source: valid UTF-8 with a
// byte above 127 (a character cut at the end of `bytes` still counts).
bool LooksLikeUtf8(std::string_view bytes);
// The same test's two answers: the bytes are valid UTF-8 (a character cut at
// the end counts), and they hold a byte above 127.
struct Utf8Look {
  bool valid = true;
  bool wide = false;
};
Utf8Look LookAtUtf8(std::string_view bytes);

// UTF-16 without a mark, told by its zero bytes: text of ASCII delimiters
// in UTF-16 has a zero in every other byte and rarely one in the bytes
// between. `encoding` is Utf16Le, Utf16Be, or Bytes when the bytes do not
// look so; `share` is the part of the units with the zero of the pattern.
struct Utf16Look {
  SourceEncoding encoding = SourceEncoding::Bytes;
  double share = 0;
};
Utf16Look LookForUtf16(std::string_view bytes);

}  // namespace vorbel
