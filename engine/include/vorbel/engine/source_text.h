// The source as the scanner reads it. A byte order mark at its start is no
// data: a UTF-8 mark is set apart, a UTF-16 source is turned into UTF-8 as it
// is read. Every rule of the conversion then applies to that text, so the
// scanner and the line count never see anything but bytes.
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

namespace vorbel {

inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
inline constexpr std::string_view kHighCodeWithUtf16 =
    "A delimiter code above 127 cannot be used with a UTF-16 source.";
inline constexpr std::string_view kOddUtf16Byte =
    "The source ended in the middle of a UTF-16 code unit; that byte was not converted.";

// What the start of a source showed, as it is then read.
struct SourceFormat {
  SourceEncoding encoding = SourceEncoding::Bytes;  // Bytes, Utf16Le or Utf16Be: never Auto
  bool utf8Mark = false;                            // a UTF-8 mark was set apart
  std::size_t markBytes = 0;                        // the mark's length at the start of the file

  bool utf16() const {
    return encoding == SourceEncoding::Utf16Le || encoding == SourceEncoding::Utf16Be;
  }
  // The text is declared UTF-8, so the CSV starts with the mark.
  bool marksCsv() const { return utf16() || utf8Mark; }
  // "UTF-16LE", "UTF-16BE", "UTF-8" (a source with its mark), or empty for
  // bytes as they stand.
  std::string_view name() const;
  friend bool operator==(const SourceFormat&, const SourceFormat&) = default;
};

// True when a delimiter code cannot name a character of a UTF-16 source's
// text: one of 128 or more, which in UTF-8 is a piece of a character.
bool HasHighDelimiterCode(const ConversionOptions& options);

// UTF-16 code units to UTF-8, in pieces of any length: an odd byte and a
// high surrogate wait for the next piece. An unpaired surrogate becomes
// U+FFFD.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}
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

  bool bigEndian_;
  int pendingByte_ = -1;
  unsigned highSurrogate_ = 0;
  std::uint64_t replaced_ = 0;
  bool oddByte_ = false;
};

// The notices a UTF-16 source leaves at its end, in the order shown.
std::vector<std::string> DecodingNotices(std::uint64_t replaced, bool oddByte);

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
  // Of the text, past the mark; for a UTF-16 source the file's size, which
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
  // UTF-16 source those read so far.
  std::uint64_t FileBytesFor(std::uint64_t textBytes) const;
  bool readFailed() const { return readFailed_.load(std::memory_order_relaxed); }
  // What the decoding leaves to say, once the text was read to its end.
  std::vector<std::string> notices() const;

 private:
  friend OpenedSource OpenSourceText(std::unique_ptr<InputFile> file, SourceEncoding choice);
  SourceText(std::unique_ptr<InputFile> file, SourceFormat format, std::string prefix);
  IoResult ReadFile(char* buffer, std::size_t size);

  std::unique_ptr<InputFile> file_;
  SourceFormat format_;
  std::string prefix_;                     // bytes read to look for the mark that are text
  std::optional<std::string> firstError_;  // the look for the mark failed
  std::size_t prefixAt_ = 0;
  std::optional<Utf16Decoder> decoder_;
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

// Reads the first bytes of `file` to find its format: with Auto by a mark
// (FF FE, FE FF, EF BB BF), with Utf16Le or Utf16Be as said (a mark of that
// order is skipped), with Bytes none. A failed read there is the answer of
// the text's first read, so a source fails where it always did.
OpenedSource OpenSourceText(std::unique_ptr<InputFile> file, SourceEncoding choice);
// Opens the file of that name and reads it the way a run does.
OpenedSource OpenSourceText(FileSystem& fileSystem, const std::filesystem::path& name,
                            SourceEncoding choice);

// How the window hands removal texts to a run on this source: true for
// UTF-8 (a UTF-16 source, a UTF-8 mark, or with Auto a start of the source
// that is valid UTF-8 holding non-ASCII bytes), false for the local code
// page. A source that cannot be read is false.
bool RemovalTextsAreUtf8(FileSystem& fileSystem, const std::filesystem::path& name,
                         SourceEncoding choice);
// The test behind it on the first bytes of a source: valid UTF-8 with a
// byte above 127 (a character cut at the end of `bytes` still counts).
bool LooksLikeUtf8(std::string_view bytes);

}  // namespace vorbel
