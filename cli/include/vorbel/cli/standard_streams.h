// "-" as a file name: the source read from standard input, the destination
// written to standard output. Every other name, "./-" too, reaches the file
// system as it is.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "vorbel/engine/file_system.h"
#include "vorbel/os/stop_signals.h"

namespace vorbel::cli {

// The name that stands for standard input or standard output.
bool IsStandardStream(const std::filesystem::path& name);

// Standard input as a source: no size, no identity, read once.
std::unique_ptr<InputFile> StandardInput(const os::StopFlag* stop);
// Standard output as a destination. A plain file there is cut back only
// behind the offset it had when the run began.
std::unique_ptr<OutputFile> StandardOutput();

// True for a name (not "-") that reaches a pipe or a character device, which
// the command line reads as a stream, once, as it reads "-". Never on
// Windows, whose devices are no sources.
bool IsStreamSource(const std::filesystem::path& name);
// Opens such a stream; opening a pipe waits for its writer, or a stop.
OpenResult<InputFile> OpenStream(const std::filesystem::path& name, const os::StopFlag* stop);

// A FIFO named as the destination, opened for writing once its reader is
// there (or the stop flag is raised); nullopt for any other name.
std::optional<OpenResult<OutputFile>> OpenPipeDestination(const std::filesystem::path& name,
                                                          const os::StopFlag* stop);

// True when standard output is the very file `source` names, which the run
// would destroy while reading it.
bool StandardOutputIs(const std::filesystem::path& source);
// True when standard input is a plain file that `destination` names (by
// device and inode): replacing it would destroy the source being read.
bool StandardInputIs(const std::filesystem::path& destination);
// True when standard input and standard output are one plain file
// (`- - < f >> f`): the run would read its own output and never end.
bool StandardOutputIsStandardInput();

// The operating system's file system, with "-" for the standard streams
// where the command line asked for them. A source "-" always exists; a
// destination "-" is a stream, written as it is: nothing is asked, deleted
// or created beside it.
//
// Both may be "-" at once, so a search for "-" is told apart by the run's
// order: the source is searched and opened before the destination is
// searched.
class StreamsFileSystem final : public FileSystem {
 public:
  struct Streams {
    bool source = false;       // the source is standard input
    bool destination = false;  // the destination is standard output
    // The source is a pipe or a device of this name, read as a stream.
    std::filesystem::path namedSource;
  };
  StreamsFileSystem(FileSystem& files, Streams streams, const os::StopFlag* stop)
      : files_(files), streams_(std::move(streams)), stop_(stop) {}

  // The first bytes of a stream source, read for detection before the run.
  struct Sample {
    std::string bytes;
    bool whole = false;                // the stream ended within them
    std::optional<std::string> error;  // the read failed
  };
  // True when `name` is the source read as a stream (standard input, a pipe
  // or a device), which can be read only once.
  bool ReadsStream(const std::filesystem::path& name) const {
    return ReadsStandardInput(name) || ReadsNamedStream(name);
  }
  // Reads up to `size` bytes of the stream source `name` and keeps them, so
  // that the source the run opens gives them again and then the rest of the
  // stream: the input is read once.
  Sample TakeSample(const std::filesystem::path& name, std::size_t size);

  FindResult FindFile(const std::filesystem::path& name) override;
  OpenResult<InputFile> OpenRead(const std::filesystem::path& name) override;
  OpenResult<OutputFile> CreateWrite(const std::filesystem::path& name,
                                     std::uint32_t permissions) override;
  NewFileResult CreateBeside(const std::filesystem::path& destination, std::uint32_t permissions,
                             bool replacing) override {
    return files_.CreateBeside(destination, permissions, replacing);
  }
  std::optional<std::string> PutInPlace(const std::filesystem::path& made,
                                        const std::filesystem::path& destination,
                                        bool replacing) override {
    return files_.PutInPlace(made, destination, replacing);
  }
  std::optional<std::string> CheckWritable(const std::filesystem::path& name) override {
    return files_.CheckWritable(name);
  }
  std::optional<std::string> DeleteFile(const std::filesystem::path& name) override {
    return files_.DeleteFile(name);
  }
  bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) override {
    return files_.SameFile(a, b);
  }

 private:
  bool ReadsStandardInput(const std::filesystem::path& name) const {
    return streams_.source && !sourceOpened_ && IsStandardStream(name);
  }
  bool ReadsNamedStream(const std::filesystem::path& name) const {
    return !streams_.namedSource.empty() && !sourceOpened_ && name == streams_.namedSource;
  }

  FileSystem& files_;
  Streams streams_;
  const os::StopFlag* stop_;
  bool sourceOpened_ = false;
  // A sample taken: the open stream behind it, and its bytes.
  std::unique_ptr<InputFile> sampled_;
  std::string sample_;
  bool sampleWhole_ = false;
};

}  // namespace vorbel::cli
