/*
 * Puts streams behind the same calls a run makes for files: a name that stands for a stream is
 * answered here, and other names go on to files_. When TakeSample reads ahead, it keeps both the
 * open stream and a copy of the bytes, and the next OpenRead of the source hands them on as one
 * input, so nothing read early is lost to the conversion.
 */
#include "vorbel/cli/standard_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "vorbel/os/file_identity.h"
#include "vorbel/os/standard_streams.h"

namespace vorbel::cli {
namespace {

constexpr std::string_view kReadTwice = "Standard input cannot be read twice.";

// A stream whose first bytes were read ahead: those again, then the rest.
class SampledInput final : public InputFile {
 public:
  SampledInput(std::unique_ptr<InputFile> stream, std::string sample, bool whole)
      : stream_(std::move(stream)), sample_(std::move(sample)), ended_(whole) {}
  IoResult Read(char* buffer, std::size_t size) override {
    // at_ never passes the sample's size, so the difference cannot wrap. With a 10-byte sample,
    // reads of 4 give 4, 4, then the last 2 and up to 2 from the stream.
    const std::size_t kept = std::min(size, sample_.size() - at_);
    std::memcpy(buffer, sample_.data() + at_, kept);
    at_ += kept;
    // Once the end was met the stream is not asked again: a terminal would wait for new typing.
    if (kept == size || ended_) return {kept, std::nullopt};
    // A read fills its buffer but at the end: the stream makes up the rest.
    IoResult more = stream_->Read(buffer + kept, size - kept);
    // Added on failure too, so an error still comes with the count of sample bytes already in the
    // buffer.
    more.bytes += kept;
    return more;
  }

 private:
  std::unique_ptr<InputFile> stream_;
  std::string sample_;
  std::size_t at_ = 0;
  bool ended_;
};

}  // namespace

bool IsStandardStream(const std::filesystem::path& name) { return name == "-"; }

bool StandardOutputIs(const std::filesystem::path& source) {
  const auto output = os::IdentityOf(os::StandardStream::Output);
  // Without the first test, two identities that could not be had would compare as equal.
  return output && os::IdentityOf(source) == output;
}

bool StandardInputIs(const std::filesystem::path& destination) {
  if (!os::IsPlainFile(os::StandardStream::Input)) return false;
  const auto input = os::IdentityOf(os::StandardStream::Input);
  return input && os::IdentityOf(destination) == input;
}

bool StandardOutputIsStandardInput() {
  // A terminal or a console is both ends of an interactive session, not one
  // file.
  if (!os::IsPlainFile(os::StandardStream::Input)) return false;
  const auto input = os::IdentityOf(os::StandardStream::Input);
  return input && os::IdentityOf(os::StandardStream::Output) == input;
}

FindResult StreamsFileSystem::FindFile(const std::filesystem::path& name) {
  if (ReadsStandardInput(name) || ReadsNamedStream(name)) return {FindState::Found, {}};
  if (streams_.destination && IsStandardStream(name)) return {FindState::NotAFile, {}};
  return files_.FindFile(name);
}

// On failure nothing is kept for a later open, and the caller must look at error before it uses
// bytes.
StreamsFileSystem::Sample StreamsFileSystem::TakeSample(const std::filesystem::path& name,
                                                        std::size_t size) {
  Sample sample;
  OpenResult<InputFile> opened = OpenRead(name);
  if (!opened.file) {
    sample.error = std::move(opened.error);
    return sample;
  }
  sample.bytes.resize(size);
  const IoResult got = opened.file->Read(sample.bytes.data(), size);
  if (!got.ok()) {
    sample.error = got.error;
    return sample;
  }
  sample.bytes.resize(got.bytes);
  // A source of exactly the asked size is not known to be whole; its end shows only at the next
  // read.
  sample.whole = got.bytes < size;
  sampled_ = std::move(opened.file);
  sample_ = sample.bytes;
  sampleWhole_ = sample.whole;
  // The run opens it anew, and gets the same bytes.
  sourceOpened_ = false;
  return sample;
}

OpenResult<InputFile> StreamsFileSystem::OpenRead(const std::filesystem::path& name) {
  // Must come before the plain opens below, which would start behind the sampled bytes. The move
  // empties sampled_, so the sample is handed out once.
  if (sampled_ && (ReadsStandardInput(name) || ReadsNamedStream(name))) {
    sourceOpened_ = true;
    return {std::make_unique<SampledInput>(std::move(sampled_), std::move(sample_), sampleWhole_),
            {}};
  }
  if (ReadsStandardInput(name)) {
    sourceOpened_ = true;
    return {StandardInput(stop_), {}};
  }
  // Keeps a refused "-" from reaching the file layer as a file of that name.
  if (streams_.source && IsStandardStream(name)) return {nullptr, std::string(kReadTwice)};
  if (ReadsNamedStream(name)) {
    sourceOpened_ = true;
    return OpenStream(name, stop_);
  }
  return files_.OpenRead(name);
}

OpenResult<OutputFile> StreamsFileSystem::CreateWrite(const std::filesystem::path& name,
                                                      std::uint32_t permissions) {
  if (streams_.destination && IsStandardStream(name)) return {StandardOutput(), {}};
  // No value means the name is no pipe; a pipe that fails to open returns its error here and is
  // not tried as a file.
  if (auto pipe = OpenPipeDestination(name, stop_)) return std::move(*pipe);
  return files_.CreateWrite(name, permissions);
}

}  // namespace vorbel::cli
