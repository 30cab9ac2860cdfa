// Runs on real files that meet the faults a user's machine produces: a full
// disk, failing reads, a source that changes under the run, destinations
// that cannot be written, one file under two names, and sources that are no
// plain files at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sstream>

#include "test_files.h"
#include "test_support.h"
#include "vorbel/engine/conversion_run.h"
#include "vorbel/engine/csv_writer.h"
#include "vorbel/engine/record_scanner.h"

namespace vorbel {
namespace {

using testing::OsText;
using testing::ReadBytes;
using testing::RecordingSinks;
using testing::ScratchDir;
using testing::TwoFieldOptions;
using testing::WrappingFileSystem;
using testing::WriteBytes;
namespace fs = std::filesystem;

constexpr std::string_view kSourceChanged = "The source file changed while it was being read.";

struct Sample {
  std::string source;
  std::string csv;
};

// Lines of 17 bytes, `width` more with a wider second field.
Sample Lines(int count, std::size_t width = 0) {
  Sample sample;
  const std::string pad(width, 'p');
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(1000000 + i);
    sample.source += n + "x\n" + n + pad + "y\n";
    sample.csv += n + "x," + n + pad + "y\n";
  }
  return sample;
}

// The same lines with a line delimiter, "1000000x;1000000y;\n": only a line
// delimiter lets the line count be split into chunks.
Sample LinesWithLineEnds(int count) {
  Sample sample = Lines(count);
  sample.source.clear();
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(1000000 + i);
    sample.source += n + "x;" + n + "y;\n";
  }
  return sample;
}

ConversionOptions LineEndOptions(const fs::path& from, const fs::path& to) {
  ConversionOptions options = TwoFieldOptions(from, to);
  options.inFieldDelimiter = {59, 0};
  options.inLineDelimiter = {10, 0};
  return options;
}

// The destination must be the first lines of the full output, whole, and
// the figures last shown must count exactly those.
void ExpectWholeLinePrefix(const std::string& written, const std::string& full,
                           std::int64_t shownLines, std::int64_t shownFields) {
  ASSERT_LE(written.size(), full.size());
  EXPECT_EQ(full.compare(0, written.size(), written), 0) << "not a prefix of the full output";
  EXPECT_TRUE(written.empty() || written.back() == '\n') << "a torn line was left behind";
  const auto lines = std::count(written.begin(), written.end(), '\n');
  EXPECT_EQ(shownLines, lines);
  EXPECT_EQ(shownFields, 2 * lines);
}

// A write within the clock's granularity might leave a fresh file's
// modification time as it was; from a time long past it always moves.
void SetTimeInThePast(const fs::path& name) {
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
}

class RunOnFiles : public ::testing::Test {
 protected:
  RunOutcome Run(const ConversionOptions& options) {
    const int before = testing::OpenDescriptorCount();
    const RunOutcome outcome = ConversionRun(files).Run(options, sinks, sinks);
    EXPECT_EQ(files.stillOpen, 0) << "a file was left open";
    EXPECT_EQ(testing::OpenDescriptorCount(), before) << "a descriptor was left open";
    return outcome;
  }

  ScratchDir dir;
  WrappingFileSystem files;
  RecordingSinks sinks;
};

// A file written where it stands, through a descriptor (/dev/fd/N, as a
// shell's redirection gives), may grow to this size only; a write past it
// fails with the system's own "File too large", as on a full disk. Every
// line that fitted must stay, whether the limit lies inside the writer's
// first flush or a later one.
TEST_F(RunOnFiles, WriteFailureOnADescriptorKeepsEveryLineThatFitted) {
  constexpr std::size_t kFlush = CsvWriter::kDefaultCapacity;
  struct Case {
    const char* name;
    rlim_t limit;
    int lines;
    std::size_t width;
  };
  const Case cases[] = {
      {"inside the second flush", kFlush + kFlush / 2 + 7, static_cast<int>(3 * kFlush / 17), 0},
      {"147 KB free for 200 KB", 147000, 200000 / 37, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sample sample = Lines(c.lines, c.width);
    const std::size_t lineSize = sample.csv.size() / static_cast<std::size_t>(c.lines);
    const fs::path from = dir / "in.txt";
    const fs::path to = dir / "out.csv";
    fs::remove(to);
    WriteBytes(from, sample.source);

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(report[0]);
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      const RunOutcome outcome = Run(TwoFieldOptions(from, "/dev/fd/" + std::to_string(fd)));
      ::close(fd);
      std::ostringstream out;
      out << static_cast<int>(outcome) << '\n'
          << sinks.lines << '\n'
          << sinks.fields << '\n'
          << files.stillOpen << '\n'
          << sinks.questions.size() << '\n';
      for (const std::string& message : sinks.messages) out << message << '\n';
      const std::string text = out.str();
      const bool sent =
          ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::_exit(sent && !HasFailure() ? 0 : 1);
    }
    ::close(report[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the run crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a check failed inside the run's process";

    std::istringstream in(text);
    int outcome = -1;
    std::int64_t lines = -1;
    std::int64_t fields = -1;
    int stillOpen = -1;
    std::size_t questions = 0;
    in >> outcome >> lines >> fields >> stillOpen >> questions;
    in.ignore();
    std::vector<std::string> messages;
    for (std::string line; std::getline(in, line);) messages.push_back(line);

    EXPECT_EQ(outcome, static_cast<int>(RunOutcome::Stopped));
    EXPECT_EQ(messages, std::vector<std::string>{OsText(EFBIG)});
    EXPECT_EQ(stillOpen, 0);
    EXPECT_EQ(questions, 0u);
    const std::string written = ReadBytes(to);
    EXPECT_LE(written.size(), c.limit);
    EXPECT_GT(written.size() + lineSize, c.limit) << "lines that fitted are gone";
    ExpectWholeLinePrefix(written, sample.csv, lines, fields);
    EXPECT_EQ(ReadBytes(from), sample.source);
  }
}

// The CSV is written beside the destination and takes its name only when
// the run is complete. Every early ending leaves an old destination byte for
// byte; without one, only a limit keeps the whole lines before it. No new
// file stays behind, and the message that ends the run says what became of
// the destination.
TEST_F(RunOnFiles, OnlyACompleteRunReplaces) {
  const fs::path from = dir / "in.txt";
  const fs::path to = dir / "out.csv";
  const std::string old = "old,csv\nkept\n";
  const Sample lines = Lines(100);
  // Three whole lines, then a field past the limit on line 4.
  const std::string limitAfterLines = Lines(3).source + std::string(40000, 'x');
  struct Case {
    const char* name;
    std::string source;
    std::function<void(ConversionOptions&)> arrange;
    RunOutcome outcome;
    std::string message;  // the text; the destination's fate follows it
    bool fileMade;
    // Without an old file: what the CSV holds under its name, if anything.
    std::optional<std::string> keptWithoutOld = std::nullopt;
    std::string ending = "";  // said before the destination's fate
  };
  const Case cases[] = {
      {"no field delimiter", "a;b;c\n",
       [](ConversionOptions& o) {
         o.inFieldDelimiter = {9, 0};
       },
       RunOutcome::Completed, std::string(kFieldDelimiterNotFound), true},
      {"a limit in the first line", std::string(40000, 'x'), [](ConversionOptions&) {},
       RunOutcome::Stopped, LimitMessage(ScanStatus::FieldTooLong, 1), true},
      {"a limit after whole lines", limitAfterLines, [](ConversionOptions&) {}, RunOutcome::Stopped,
       LimitMessage(ScanStatus::FieldTooLong, 4), true, Lines(3).csv},
      {"a stop before the first line", std::string(1000, 'x') + "\ny\n",
       [&](ConversionOptions&) { sinks.stopAfterYields = 1; }, RunOutcome::Stopped,
       std::string(kStopped), true},
      {"a stop after whole lines", Lines(1000).source,
       [&](ConversionOptions&) { sinks.stopAfterYields = 2; }, RunOutcome::Stopped,
       std::string(kStopped), true},
      {"a read that fails before the first line", lines.source,
       [&](ConversionOptions&) {
         files.failReadsOfOpening = 1;
         files.failAfterBytes = 0;
       },
       RunOutcome::Stopped, OsText(EIO), true},
      {"a read that fails after whole lines", Lines(60000).source,
       [&](ConversionOptions&) {
         files.failReadsOfOpening = 1;
         files.failAfterBytes = 600000;
       },
       RunOutcome::Stopped, OsText(EIO), true},
      {"a write that fails", lines.source,
       [&](ConversionOptions&) {
         files.failWritesAfterBytes = 1000;
         files.writeError = OsText(EIO);
       },
       RunOutcome::Stopped, OsText(EIO), true},
      {"a full disk", lines.source,
       [&](ConversionOptions&) {
         files.failWritesAfterBytes = 1000;
         files.writesFillTheDisk = true;
       },
       RunOutcome::Stopped, OsText(ENOSPC), true, std::nullopt, DiskFullText(lines.csv.size())},
      {"a flush that fails", lines.source,
       [&](ConversionOptions&) { files.flushError = OsText(EIO); }, RunOutcome::Stopped,
       OsText(EIO), true},
      {"a close that fails", lines.source,
       [&](ConversionOptions&) { files.closeError = OsText(EIO); }, RunOutcome::Stopped,
       OsText(EIO), true},
      {"a source that changed", lines.source,
       [&](ConversionOptions&) {
         files.afterRead = [&](int, std::uint64_t delivered) {
           if (delivered == lines.source.size()) SetTimeInThePast(from);
         };
       },
       RunOutcome::Stopped, std::string(kSourceChanged), true},
      {"a stop during the line count", LinesWithLineEnds(500000).source,
       [&](ConversionOptions& o) {
         o = LineEndOptions(o.fileFrom, o.fileTo);
         o.lineToRemove = "-1";
         sinks.stopAfterYields = 0;
       },
       RunOutcome::Aborted, std::string(kStopped), false},
      {"a new file that cannot be put in place", lines.source,
       [&](ConversionOptions&) { files.putInPlaceError = OsText(EXDEV); }, RunOutcome::Stopped,
       OsText(EXDEV), true},
  };
  for (const Case& c : cases) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (existing ? ", old destination" : ""));
      fs::remove(to);
      WriteBytes(from, c.source);
      if (existing) WriteBytes(to, old);
      files = WrappingFileSystem();
      sinks = RecordingSinks();
      ConversionOptions options = TwoFieldOptions(from, to);
      c.arrange(options);
      EXPECT_EQ(Run(options), c.outcome);
      const bool kept = !existing && c.keptWithoutOld;
      std::string fate = c.ending.empty() ? "" : c.ending + " ";
      if (existing) {
        fate += kDestinationUnchanged;
      } else if (kept) {
        fate += LinesKeptText(3, 4);
      } else if (c.outcome != RunOutcome::Completed) {
        fate += kDestinationNotCreated;
      }
      EXPECT_EQ(sinks.messages,
                std::vector<std::string>{fate.empty() ? c.message : c.message + " " + fate});
      EXPECT_EQ(sinks.questions.size(), existing ? 1u : 0u);
      EXPECT_EQ(files.creates, c.fileMade ? 1 : 0);
      if (existing) {
        EXPECT_EQ(ReadBytes(to), old);
      } else if (kept) {
        EXPECT_EQ(ReadBytes(to), *c.keptWithoutOld);
      }
      const std::vector<std::string> listing = existing || kept
                                                   ? std::vector<std::string>{"in.txt", "out.csv"}
                                                   : std::vector<std::string>{"in.txt"};
      EXPECT_EQ(testing::Listing(dir.path()), listing);
    }
  }

  // A new file that cannot be made: nothing was touched, and the message
  // names the folder when it is the folder's fault.
  WriteBytes(from, lines.source);
  WriteBytes(to, old);
  files = WrappingFileSystem();
  sinks = RecordingSinks();
  files.createBesideError = OsText(EMFILE);
  EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Aborted);
  EXPECT_EQ(sinks.messages, std::vector<std::string>{OsText(EMFILE)});
  EXPECT_EQ(ReadBytes(to), old);

  // A complete run, an empty result too, replaces the old file, flushed.
  for (const bool everyLineRemoved : {true, false}) {
    SCOPED_TRACE(everyLineRemoved ? "every line removed" : "every line kept");
    WriteBytes(to, old);
    files = WrappingFileSystem();
    sinks = RecordingSinks();
    ConversionOptions options = TwoFieldOptions(from, to);
    if (everyLineRemoved) options.lineToRemove = "1..100";
    EXPECT_EQ(Run(options), RunOutcome::Completed);
    EXPECT_TRUE(sinks.messages.empty());
    EXPECT_EQ(files.flushes, 1);
    EXPECT_EQ(ReadBytes(to), everyLineRemoved ? "" : lines.csv);
    EXPECT_EQ(testing::Listing(dir.path()), (std::vector<std::string>{"in.txt", "out.csv"}));
  }
}

TEST_F(RunOnFiles, DeviceThatIsFullStopsWithTheSystemsText) {
  const Sample sample = Lines(10);
  const fs::path from = dir / "in.txt";
  WriteBytes(from, sample.source);
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";

  EXPECT_EQ(Run(TwoFieldOptions(from, "/dev/full")), RunOutcome::Stopped);
  EXPECT_EQ(sinks.messages,
            std::vector<std::string>{OsText(ENOSPC) + " " + DiskFullText(sample.csv.size())});
  EXPECT_EQ(sinks.lines, 0);
  EXPECT_EQ(sinks.fields, 0);
  EXPECT_EQ(ReadBytes(from), sample.source);
}

// Faults the disk holds back until the file is closed, or that strike the
// cut after a torn write, cannot be provoked on demand; the wrapper does.
TEST_F(RunOnFiles, LateWriteFaultsAreNeverASuccess) {
  const Sample sample = Lines(1000);
  const fs::path from = dir / "in.txt";
  const fs::path to = dir / "out.csv";
  WriteBytes(from, sample.source);

  // The cut after a torn write fails too: the write's own text is the one
  // shown, and the figures claim only the whole lines in front of the torn
  // one.
  files.failWritesAfterBytes = 100;
  files.truncateError = OsText(EIO);
  EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Stopped);
  EXPECT_EQ(sinks.messages,
            std::vector<std::string>{OsText(ENOSPC) + " " + std::string(kDestinationNotCreated)});
  EXPECT_EQ(sinks.lines, 100 / 17);
  EXPECT_EQ(sinks.fields, 2 * (100 / 17));
  EXPECT_FALSE(fs::exists(to));
  EXPECT_EQ(ReadBytes(from), sample.source);
}

TEST_F(RunOnFiles, ReadFailureInTheMainPassStops) {
  const Sample sample = Lines(60000);  // over 1 MB, so several reads
  const fs::path from = dir / "in.txt";
  const fs::path to = dir / "out.csv";
  WriteBytes(from, sample.source);
  files.failReadsOfOpening = 1;
  files.failAfterBytes = sample.source.size() / 2;

  EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Stopped);
  EXPECT_EQ(sinks.messages,
            std::vector<std::string>{OsText(EIO) + " " + std::string(kDestinationNotCreated)});
  ASSERT_GE(sinks.events.size(), 2u);
  EXPECT_EQ(sinks.events[0], "fields 0");
  EXPECT_EQ(sinks.events[1], "lines 0");
  EXPECT_GT(sinks.lines, 0);
  EXPECT_LT(sinks.lines, 60000);
  EXPECT_FALSE(fs::exists(to));
  EXPECT_EQ(ReadBytes(from), sample.source);
}

// The larger source is large enough, and has the line delimiter, for the
// count to be split over threads where there are cores for them.
TEST_F(RunOnFiles, ReadFailureInTheLineCountKeepsTheDestination) {
  const fs::path from = dir / "in.txt";
  const fs::path to = dir / "out.csv";
  for (const int lines : {60000, 500000}) {
    const bool large = lines > 60000;
    const Sample sample = large ? LinesWithLineEnds(lines) : Lines(lines);
    WriteBytes(from, sample.source);
    for (const bool existing : {false, true}) {
      for (const std::uint64_t after : {std::uint64_t{0}, sample.source.size() / 2}) {
        SCOPED_TRACE(std::to_string(lines) + " " + std::to_string(existing) + " " +
                     std::to_string(after));
        fs::remove(to);
        if (existing) WriteBytes(to, "old\n");
        files = WrappingFileSystem();
        sinks = RecordingSinks();
        files.failReadsOfOpening = 1;
        files.failAfterBytes = after;
        ConversionOptions options = large ? LineEndOptions(from, to) : TwoFieldOptions(from, to);
        options.lineToRemove = "-1";

        EXPECT_EQ(Run(options), RunOutcome::Aborted);
        EXPECT_EQ(sinks.messages, std::vector<std::string>{OsText(EIO)});
        EXPECT_EQ(sinks.questions.size(), existing ? 1u : 0u);
        EXPECT_EQ(files.openReads, 1) << "the source was opened again for a main pass";
        EXPECT_TRUE(sinks.events.empty()) << "the figures were reset or reported";
        EXPECT_EQ(sinks.yields, 0);
        EXPECT_TRUE(files.deleted.empty());
        EXPECT_EQ(files.creates, 0);
        EXPECT_EQ(fs::exists(to), existing);
        EXPECT_EQ(ReadBytes(to), existing ? "old\n" : "");
        EXPECT_EQ(ReadBytes(from), sample.source);
      }
    }
  }
}

// The line count has read the source; before the main pass reads it again,
// something happens to it.
TEST_F(RunOnFiles, SourceChangedBeforeTheRewindAborts) {
  const Sample sample = Lines(100);
  const fs::path from = dir / "in.txt";
  const fs::path to = dir / "out.csv";
  const fs::path spare = dir / "spare.txt";

  struct Case {
    const char* name;
    std::function<void()> change;
    std::string message;
  };
  const Case cases[] = {
      {"deleted", [&] { fs::remove(from); }, OsText(ENOENT)},
      {"replaced by a shorter file",
       [&] {
         WriteBytes(spare, Lines(99).source);
         fs::rename(spare, from);
       },
       std::string(kSourceChanged)},
      {"grown", [&] { WriteBytes(from, sample.source + "more\n"); }, std::string(kSourceChanged)},
      {"replaced by another file of the same size",
       [&] {
         std::string other = sample.source;
         other.front() = other.front() == 'x' ? 'y' : 'x';
         WriteBytes(spare, other);
         fs::rename(spare, from);
       },
       std::string(kSourceChanged)},
      {"rewritten in place",
       [&] {
         const int fd = ::open(from.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, "9", 1, 0), 1);
         ::close(fd);
       },
       std::string(kSourceChanged)},
      {"replaced by a named pipe",
       [&] {
         fs::remove(from);
         ASSERT_EQ(::mkfifo(from.c_str(), 0600), 0);
       },
       std::string(kSourceChanged)},
      {"replaced by a folder",
       [&] {
         fs::remove(from);
         fs::create_directory(from);
       },
       std::string(kSourceChanged)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(from);
    WriteBytes(to, "old\n");
    WriteBytes(from, sample.source);
    SetTimeInThePast(from);
    files = WrappingFileSystem();
    sinks = RecordingSinks();
    files.beforeOpenRead = [&](int n, const fs::path&) {
      if (n == 2) c.change();
    };
    ConversionOptions options = TwoFieldOptions(from, to);
    options.lineToRemove = "-1";
    ::alarm(30);  // a read from the pipe would otherwise wait forever
    EXPECT_EQ(Run(options), RunOutcome::Aborted);
    ::alarm(0);
    EXPECT_EQ(sinks.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(sinks.events.empty());
    EXPECT_EQ(sinks.yields, 0);
    EXPECT_EQ(ReadBytes(to), "old\n") << "the old destination is gone";
  }
}

TEST_F(RunOnFiles, SourceUnchangedBeforeTheRewindConverts) {
  const fs::path from = dir / "in.txt";
  const fs::path to = dir / "out.csv";
  for (const int lines : {100, 500000}) {
    SCOPED_TRACE(lines);
    const bool large = lines > 100;
    WriteBytes(from, large ? LinesWithLineEnds(lines).source : Lines(lines).source);
    files = WrappingFileSystem();
    sinks = RecordingSinks();
    ConversionOptions options = large ? LineEndOptions(from, to) : TwoFieldOptions(from, to);
    options.lineToRemove = "-1";

    EXPECT_EQ(Run(options), RunOutcome::Completed);
    EXPECT_EQ(files.openReads, 2);
    EXPECT_TRUE(sinks.messages.empty());
    EXPECT_EQ(ReadBytes(to), Lines(lines - 1).csv);
  }
}

TEST_F(RunOnFiles, DestinationThatCannotBeCreatedAborts) {
  const Sample sample = Lines(3);
  const fs::path from = dir / "in.txt";
  WriteBytes(from, sample.source);
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

  struct Case {
    fs::path to;
    std::string message;
  };
  const Case cases[] = {
      {dir / "missing" / "out.csv", OsText(ENOENT)},
      {dir / "folder", OsText(EISDIR)},
      {dir / "folder/", OsText(EISDIR)},
      {dir / "in.txt" / "out.csv", OsText(ENOTDIR)},
      // A pipe nobody reads would block the open; it fails instead.
      {dir / "pipe", OsText(ENXIO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    files = WrappingFileSystem();
    sinks = RecordingSinks();
    ::alarm(30);
    EXPECT_EQ(Run(TwoFieldOptions(from, c.to)), RunOutcome::Aborted);
    ::alarm(0);
    EXPECT_EQ(sinks.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(sinks.questions.empty());
    EXPECT_TRUE(files.deleted.empty());
    EXPECT_TRUE(sinks.events.empty());
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_EQ(ReadBytes(from), sample.source);
}

TEST_F(RunOnFiles, PermissionDenied) {
  if (testing::RunningAsRoot()) GTEST_SKIP() << "running as root: permission checks do not apply";
  const Sample sample = Lines(3);
  const fs::path from = dir / "in.txt";
  WriteBytes(from, sample.source);
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  WriteBytes(locked / "old.csv", "old\n");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path secret = dir / "secret.txt";
  WriteBytes(secret, sample.source);
  fs::permissions(secret, fs::perms::none);

  // A folder the user may not write to: no new file, no deletion.
  EXPECT_EQ(Run(TwoFieldOptions(from, locked / "new.csv")), RunOutcome::Aborted);
  EXPECT_EQ(sinks.messages, std::vector<std::string>{OsText(EACCES)});
  EXPECT_FALSE(fs::exists(locked / "new.csv"));

  sinks = RecordingSinks();
  EXPECT_EQ(Run(TwoFieldOptions(from, locked / "old.csv")), RunOutcome::Aborted);
  EXPECT_EQ(sinks.questions.size(), 1u);
  EXPECT_EQ(sinks.messages, std::vector<std::string>{OsText(EACCES)});
  EXPECT_EQ(ReadBytes(locked / "old.csv"), "old\n");

  // A source that may not be read: the system's text, destination untouched.
  sinks = RecordingSinks();
  EXPECT_EQ(Run(TwoFieldOptions(secret, dir / "never.csv")), RunOutcome::Aborted);
  EXPECT_EQ(sinks.messages, std::vector<std::string>{OsText(EACCES)});
  EXPECT_FALSE(fs::exists(dir / "never.csv"));
  EXPECT_EQ(ReadBytes(from), sample.source);
}

// Restores the working folder when a case changed it.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST_F(RunOnFiles, OneFileUnderTwoNamesIsRefused) {
  const Sample sample = Lines(5);
  const fs::path from = dir / "a.txt";
  WriteBytes(from, sample.source);
  fs::create_directory(dir / "sub");
  fs::create_symlink("a.txt", dir / "link.txt");
  fs::create_hard_link(from, dir / "hard.txt");
  fs::create_directory_symlink(".", dir / "here");

  struct Case {
    fs::path from;
    fs::path to;
  };
  const Case cases[] = {
      {from, from},
      {from, dir / "." / "a.txt"},
      {from, dir / "sub" / ".." / "a.txt"},
      {from, dir / "sub//../a.txt"},
      {from, dir / "link.txt"},
      {dir / "link.txt", from},
      {from, dir / "hard.txt"},
      {from, dir / "here" / "a.txt"},
      {"a.txt", "./a.txt"},
      {"./sub/../a.txt", fs::absolute(from)},
  };
  const InFolder inDir(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.native() + " / " + c.to.native());
    files = WrappingFileSystem();
    sinks = RecordingSinks();
    EXPECT_EQ(Run(TwoFieldOptions(c.from, c.to)), RunOutcome::Aborted);
    EXPECT_EQ(sinks.messages, std::vector<std::string>{std::string(kSameFile)});
    EXPECT_TRUE(sinks.questions.empty());
    EXPECT_TRUE(files.deleted.empty());
    EXPECT_EQ(files.creates, 0);
    EXPECT_EQ(ReadBytes(from), sample.source);
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(ReadBytes(dir / "hard.txt"), sample.source);
}

TEST_F(RunOnFiles, SourceThatIsNoPlainFileIsRefused) {
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  fs::create_symlink("pipe", dir / "link-to-pipe");
  fs::create_symlink("nowhere", dir / "dangling");
  fs::create_symlink("loop", dir / "loop");

  struct Case {
    fs::path from;
    const char* says;  // the message without the name
  };
  const Case cases[] = {
      {dir / "pipe", " is not a file."},        {dir / "link-to-pipe", " is not a file."},
      {"/dev/null", " is not a file."},         {"/dev/zero", " is not a file."},
      {dir / "folder", " is not a file."},      {dir / "folder/", " is not a file."},
      {dir / "dangling", " does not exist."},   {dir / "loop", " does not exist."},
      {dir / "pipe" / "x", " does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    if (!fs::exists(fs::symlink_status(c.from.parent_path()))) continue;
    files = WrappingFileSystem();
    sinks = RecordingSinks();
    ::alarm(30);  // the pipe has no writer: opening or reading it must not wait
    EXPECT_EQ(Run(TwoFieldOptions(c.from, dir / "out.csv")), RunOutcome::Aborted);
    ::alarm(0);
    const std::string name = c.from.native();
    const std::string message =
        std::string_view(c.says) == " is not a file." ? name + c.says : "The file " + name + c.says;
    EXPECT_EQ(sinks.messages, std::vector<std::string>{message});
    ASSERT_EQ(sinks.reports.size(), 1u);
    EXPECT_FALSE(sinks.reports[0].platformFailure());
    EXPECT_EQ(files.openReads, 0);
    EXPECT_EQ(files.creates, 0);
  }
  EXPECT_FALSE(fs::exists(dir / "out.csv"));
}

// Each failure of the platform says which of the two files it concerns, by
// its name as given, and what was being done, so that a front end can word
// it its own way; the text stays the platform's own.
TEST_F(RunOnFiles, EveryPlatformFailureNamesItsFile) {
  const Sample sample = Lines(60000);
  const fs::path from = dir / "in.txt";
  const fs::path to = dir / "out.csv";
  WriteBytes(from, sample.source);
  fs::create_symlink("loop.csv", dir / "loop.csv");

  struct Case {
    const char* what;
    std::function<void(ConversionOptions&)> arrange;
    MessageFile file;
    FileOperation operation;
    std::string text;
  };
  const Case cases[] = {
      {"source cannot be opened", [&](ConversionOptions&) { files.openReadError = OsText(EACCES); },
       MessageFile::Source, FileOperation::Open, OsText(EACCES)},
      {"destination search fails", [&](ConversionOptions& o) { o.fileTo = dir / "loop.csv" / "x"; },
       MessageFile::Destination, FileOperation::Search, OsText(ELOOP)},
      {"read-only destination",
       [&](ConversionOptions&) {
         WriteBytes(to, "old\n");
         fs::permissions(to, fs::perms::owner_read);
       },
       MessageFile::Destination, FileOperation::CheckWrite, OsText(EACCES)},
      {"count cannot read",
       [&](ConversionOptions& o) {
         o.lineToRemove = "-1";
         files.failReadsOfOpening = 1;
       },
       MessageFile::Source, FileOperation::Read, OsText(EIO)},
      {"source gone before the rewind",
       [&](ConversionOptions& o) {
         o.lineToRemove = "-1";
         files.beforeOpenRead = [&](int n, const fs::path&) {
           if (n == 2) fs::rename(from, dir / "moved.txt");
         };
       },
       MessageFile::Source, FileOperation::Open, OsText(ENOENT)},
      {"new file cannot be put in place",
       [&](ConversionOptions&) { files.putInPlaceError = OsText(EBUSY); }, MessageFile::Destination,
       FileOperation::Replace, OsText(EBUSY)},
      // The new file beside it cannot be made: the folder is named.
      {"destination cannot be created",
       [&](ConversionOptions& o) { o.fileTo = dir / "missing" / "out.csv"; },
       MessageFile::Destination, FileOperation::CreateInFolder, OsText(ENOENT)},
      {"main pass cannot read",
       [&](ConversionOptions&) {
         files.failReadsOfOpening = 1;
         files.failAfterBytes = sample.source.size() / 2;
       },
       MessageFile::Source, FileOperation::Read, OsText(EIO)},
      {"disk full", [&](ConversionOptions&) { files.failWritesAfterBytes = 100000; },
       MessageFile::Destination, FileOperation::Write, OsText(ENOSPC)},
      {"late failure at the close", [&](ConversionOptions&) { files.closeError = OsText(EIO); },
       MessageFile::Destination, FileOperation::Close, OsText(EIO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (fs::exists(dir / "moved.txt")) fs::rename(dir / "moved.txt", from);
    if (fs::exists(to)) fs::permissions(to, fs::perms::owner_all);
    fs::remove(to);
    files = WrappingFileSystem();
    sinks = RecordingSinks();
    ConversionOptions options = TwoFieldOptions(from, to);
    c.arrange(options);
    Run(options);
    ASSERT_EQ(sinks.reports.size(), 1u);
    const RunMessage& message = sinks.reports[0];
    EXPECT_EQ(message.text, c.text);
    EXPECT_TRUE(message.platformFailure());
    EXPECT_EQ(message.file, c.file);
    EXPECT_EQ(message.operation, c.operation);
    const fs::path named = c.file == MessageFile::Source ? options.fileFrom : options.fileTo;
    EXPECT_EQ(message.fileName, c.operation == FileOperation::CreateInFolder
                                    ? named.parent_path().native()
                                    : named.native());
  }

  // The messages of the run's own checks are no failures of the platform.
  sinks = RecordingSinks();
  Run(TwoFieldOptions(from, ""));
  ASSERT_EQ(sinks.reports.size(), 1u);
  EXPECT_FALSE(sinks.reports[0].platformFailure());
  EXPECT_EQ(sinks.reports[0].fileName, "");
}

// The kernel's own files give a size of 0 and still hold bytes; read
// twice, they must not count as changed.
TEST_F(RunOnFiles, FileOfSizeZeroThatHoldsBytesIsNoChangedSource) {
  const fs::path from = "/proc/version";
  if (!fs::exists(from) || fs::file_size(from) != 0) GTEST_SKIP() << "no such file here";
  const std::string content = ReadBytes(from);
  ASSERT_EQ(std::count(content.begin(), content.end(), '\n'), 1);
  for (const char* lines : {"", "-1"}) {
    SCOPED_TRACE(lines);
    fs::remove(dir / "out.csv");
    sinks = RecordingSinks();
    ConversionOptions options = TwoFieldOptions(from, dir / "out.csv");
    options.fieldPerLine = 1;
    options.lineToRemove = lines;
    EXPECT_EQ(Run(options), RunOutcome::Completed);
    EXPECT_TRUE(sinks.messages.empty()) << sinks.messages.front();
    EXPECT_EQ(sinks.lines, *lines ? 0 : 1);  // one line, dropped as the last by "-1"
  }
}

// The user marked the file read-only: it is not replaced, not even by the
// superuser, whom the system would let write it.
TEST_F(RunOnFiles, ReadOnlyDestinationIsRefusedBeforeTheQuestion) {
  const Sample sample = Lines(3);
  const fs::path from = dir / "in.txt";
  const fs::path to = dir / "out.csv";
  WriteBytes(from, sample.source);
  for (const fs::perms mode :
       {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, fs::perms::none}) {
    SCOPED_TRACE(static_cast<int>(mode));
    WriteBytes(to, "old\n");
    fs::permissions(to, mode);
    files = WrappingFileSystem();
    sinks = RecordingSinks();
    EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Aborted);
    EXPECT_EQ(sinks.messages, std::vector<std::string>{OsText(EACCES)});
    EXPECT_TRUE(sinks.questions.empty());
    EXPECT_TRUE(files.deleted.empty());
    EXPECT_EQ(files.creates, 0);
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadBytes(to), "old\n");
  }

  // Writable by its owner only: replaced as before.
  sinks = RecordingSinks();
  EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Completed);
  EXPECT_EQ(sinks.questions.size(), 1u);
  EXPECT_EQ(ReadBytes(to), sample.csv);
}

// Sets the umask for as long as the object lives.
class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  ~Umask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST_F(RunOnFiles, NewDestinationIsAsPrivateAsTheSource) {
  const Sample sample = Lines(3);
  const fs::path from = dir / "in.txt";
  const fs::path to = dir / "out.csv";
  struct Case {
    mode_t source;
    mode_t umask;
    mode_t csv;
  };
  const Case cases[] = {
      {0600, 022, 0600},
      {0640, 022, 0640},
      {0644, 022, 0644},
      {0666, 022, 0644},
      {0666, 077, 0600},
      {0755, 022, 0644},
      {0700, 0, 0600},
      {04755, 0, 0644},
      {0640, 0777, 0600},
      // The CSV is its owner's to read and write, whatever the source allows.
      {0400, 0, 0600},
      {0444, 022, 0644},
      {0000, 0, 0600},
      {0044, 0, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " " + std::to_string(c.umask));
    WriteBytes(from, sample.source);
    ASSERT_EQ(::chmod(from.c_str(), c.source), 0);
    fs::remove(to);
    sinks = RecordingSinks();
    {
      const Umask mask(c.umask);
      EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Completed);
    }
    struct stat info {};
    ASSERT_EQ(::stat(to.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.csv);
    EXPECT_EQ(ReadBytes(to), sample.csv);
    ::chmod(from.c_str(), 0600);
  }
}

// The replaced CSV is the old file's as far as the system lets: its
// permission bits, and as the superuser its owner and group. A second hard
// link of the old file keeps the old content under its other name.
TEST_F(RunOnFiles, ReplacedDestinationKeepsItsModeAndOwner) {
  const Sample sample = Lines(3);
  const fs::path from = dir / "in.txt";
  const fs::path to = dir / "out.csv";
  WriteBytes(from, sample.source);
  ASSERT_EQ(::chmod(from.c_str(), 0644), 0);
  const bool root = testing::RunningAsRoot();
  struct Case {
    mode_t mode;
    bool otherOwner;  // the old file belongs to nobody (65534), as root only
  };
  const Case cases[] = {{0600, false}, {0664, false}, {0640, true}, {0220, false}};
  for (const Case& c : cases) {
    if (c.otherOwner && !root) continue;
    SCOPED_TRACE(std::to_string(c.mode) + (c.otherOwner ? " nobody" : ""));
    WriteBytes(to, "old\n");
    ASSERT_EQ(::chmod(to.c_str(), c.mode), 0);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(to.c_str(), 65534, 65534), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(to.c_str(), &before), 0);
    sinks = RecordingSinks();
    {
      const Umask mask(077);
      EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Completed);
    }
    struct stat after {};
    ASSERT_EQ(::stat(to.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    ::chmod(to.c_str(), 0600);
    EXPECT_EQ(ReadBytes(to), sample.csv);
    fs::remove(to);
  }

  WriteBytes(to, "old\n");
  fs::create_hard_link(to, dir / "second.csv");
  EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Completed);
  EXPECT_EQ(ReadBytes(to), sample.csv);
  EXPECT_EQ(ReadBytes(dir / "second.csv"), "old\n");
}

// A run that is killed leaves its new file; the next run into the same
// destination removes it, unless a run still holds it, and leaves every
// other file alone.
TEST_F(RunOnFiles, AKilledRunsNewFileGoesWithTheNextRun) {
  const Sample sample = Lines(3);
  const fs::path from = dir / "in.txt";
  const fs::path to = dir / "out.csv";
  WriteBytes(from, sample.source);
  WriteBytes(to, "old\n");
  const std::vector<std::string> others = {
      ".other.csv.abc123.vorbel-new",  // another destination's
      ".out.csv.abc12.vorbel-new",     // no tag of the run's
      ".out.csv.ABC123.vorbel-new",    // nor this
      "out.csv.abc123.vorbel-new",     // not hidden
  };
  for (const std::string& name : others) WriteBytes(dir / name, "theirs");

  // Killed while writing: a child that makes its new file and dies with it.
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held by a running run" : "left by a killed run");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      NewFileResult made = RealFileSystem().CreateBeside(to, 0644, true);
      const bool written = made.file && made.file->Write("partial", 7).ok();
      if (::write(ready[1], written ? "1" : "0", 1) != 1) ::_exit(1);
      if (held) ::pause();
      ::_exit(0);  // its file stays open until here, as a kill would leave it
    }
    ::close(ready[1]);
    char answer = '0';
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, '1');
    if (!held) {
      ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    }
    std::vector<std::string> listing = testing::Listing(dir.path());
    const auto stray = std::find_if(listing.begin(), listing.end(), [&](const std::string& name) {
      return name.starts_with(".out.csv.") &&
             std::find(others.begin(), others.end(), name) == others.end();
    });
    ASSERT_NE(stray, listing.end());
    const std::string strayName = *stray;

    sinks = RecordingSinks();
    EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Completed);
    EXPECT_EQ(ReadBytes(to), sample.csv);
    EXPECT_EQ(fs::exists(dir / strayName), held);
    for (const std::string& name : others) EXPECT_EQ(ReadBytes(dir / name), "theirs") << name;
    if (held) {
      ::kill(child, SIGKILL);
      ASSERT_EQ(::waitpid(child, nullptr, 0), child);
      // Once its run is gone, the next run takes it.
      EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Completed);
      EXPECT_FALSE(fs::exists(dir / strayName));
    }
  }
}

// Another run, or any other program, creates the destination while this run
// counts lines or has just deleted the old file: this run must not write
// into that file.
TEST_F(RunOnFiles, RunsRacingForOneDestinationNeverInterleave) {
  const Sample mine = Lines(2000);
  const Sample theirs = Lines(3);
  const fs::path from = dir / "in.txt";
  const fs::path other = dir / "other.txt";
  const fs::path to = dir / "out.csv";
  WriteBytes(from, mine.source);
  WriteBytes(other, theirs.source);
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    fs::remove(to);
    if (existing) WriteBytes(to, "old\n");
    files = WrappingFileSystem();
    sinks = RecordingSinks();
    RunOutcome second = RunOutcome::Aborted;
    RecordingSinks secondSinks;
    files.beforeCreate = [&](const fs::path&) {
      second = ConversionRun().Run(TwoFieldOptions(other, to), secondSinks, secondSinks);
    };
    const RunOutcome first = Run(TwoFieldOptions(from, to));
    EXPECT_EQ(second, RunOutcome::Completed);
    EXPECT_TRUE(secondSinks.messages.empty());
    if (existing) {
      // The user agreed to replace that name: the whole of this run's CSV
      // takes it, in one step.
      EXPECT_EQ(first, RunOutcome::Completed);
      EXPECT_TRUE(sinks.messages.empty());
      EXPECT_EQ(ReadBytes(to), mine.csv);
    } else {
      EXPECT_EQ(first, RunOutcome::Aborted);
      EXPECT_EQ(sinks.messages, std::vector<std::string>{OsText(EEXIST)});
      EXPECT_TRUE(sinks.events.empty());
      EXPECT_EQ(ReadBytes(to), theirs.csv);
    }
    EXPECT_EQ(testing::Listing(dir.path()),
              (std::vector<std::string>{"in.txt", "other.txt", "out.csv"}));
  }

  // Two processes at once, again and again: the file is always one whole
  // conversion, never a mix, and every run that lost the race says so.
  const Sample big = Lines(20000);
  WriteBytes(from, big.source);
  for (int round = 0; round < 20; ++round) {
    fs::remove(to);
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
      children[i] = ::fork();
      ASSERT_GE(children[i], 0);
      if (children[i] == 0) {
        RecordingSinks quiet;
        const RunOutcome outcome =
            ConversionRun().Run(TwoFieldOptions(i == 0 ? from : other, to), quiet, quiet);
        // Lost at the start, or when putting its file in place.
        const bool lost = outcome != RunOutcome::Completed && quiet.reports.size() == 1 &&
                          quiet.reports[0].text == OsText(EEXIST);
        if (outcome != RunOutcome::Completed && !lost) {
          for (const RunMessage& message : quiet.reports) {
            std::fprintf(stderr, "%s (%d, %s)\n", message.text.c_str(),
                         static_cast<int>(message.operation), message.fileName.c_str());
          }
        }
        ::_exit(outcome == RunOutcome::Completed ? 0 : lost ? 1 : 2);
      }
    }
    int won = 0;
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_NE(WEXITSTATUS(status), 2) << "a run failed otherwise";
      won += WEXITSTATUS(status) == 0 ? 1 : 0;
    }
    const std::string written = ReadBytes(to);
    if (won == 2) {
      // One finished before the other looked: the second asked and replaced.
      EXPECT_TRUE(written == big.csv || written == theirs.csv);
    } else {
      EXPECT_EQ(won, 1);
      EXPECT_TRUE(written == big.csv || written == theirs.csv) << "runs interleaved";
    }
    EXPECT_EQ(testing::Listing(dir.path()),
              (std::vector<std::string>{"in.txt", "other.txt", "out.csv"}))
        << "the loser left its new file";
  }
}

// A full disk never costs the old file: the new one goes, the old stays
// byte for byte, and the message says how much the CSV needed. A large
// old file replaced by a complete run is still freed (off the run's time).
TEST_F(RunOnFiles, AFullDiskKeepsTheOldFile) {
  // 12 MB of CSV, to replace 39 MiB, then 30 MiB, on a disk of 40.
  const Sample sample = Lines(700000);
  const fs::path from = dir / "in.txt";
  WriteBytes(from, sample.source);
  const fs::path disk = dir / "disk";
  fs::create_directory(disk);
  if (::mount("vorbel-test", disk.c_str(), "tmpfs", 0, "size=40m") != 0) {
    GTEST_SKIP() << "no small disk to fill: " << OsText(errno);
  }
  struct Unmount {
    const fs::path& disk;
    ~Unmount() { ::umount(disk.c_str()); }
  } unmount{disk};
  const fs::path to = disk / "out.csv";
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "old destination" : "no old destination");
    sinks = RecordingSinks();
    const std::string old(39 << 20, 'o');
    // Without an old file, another fills the disk as much.
    const fs::path filler = existing ? to : disk / "filler";
    WriteBytes(filler, old);
    EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Stopped);
    ASSERT_EQ(sinks.reports.size(), 1u);
    EXPECT_EQ(sinks.reports[0].text, OsText(ENOSPC));
    EXPECT_EQ(sinks.reports[0].operation, FileOperation::Write);
    const std::string& ending = sinks.reports[0].ending;
    EXPECT_TRUE(ending.starts_with("The disk is full: the CSV needed ")) << ending;
    EXPECT_TRUE(
        ending.ends_with(std::string(" bytes so far. ") +
                         std::string(existing ? kDestinationUnchanged : kDestinationNotCreated)))
        << ending;
    EXPECT_EQ(fs::file_size(filler), old.size());
    if (existing) {
      EXPECT_EQ(ReadBytes(to), old);
    }
    EXPECT_EQ(testing::Listing(disk), std::vector<std::string>{filler.filename().string()});
    fs::remove(filler);
  }

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    sinks = RecordingSinks();
    WriteBytes(to, std::string(20 << 20, 'o'));
    EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Completed);
    EXPECT_TRUE(sinks.messages.empty());
    EXPECT_EQ(ReadBytes(to), sample.csv);
    fs::remove(to);
  }
}

TEST_F(RunOnFiles, DestinationLinkToNowhereIsNotFollowed) {
  const Sample sample = Lines(3);
  const fs::path from = dir / "in.txt";
  WriteBytes(from, sample.source);
  fs::create_symlink("target.csv", dir / "link.csv");

  EXPECT_EQ(Run(TwoFieldOptions(from, dir / "link.csv")), RunOutcome::Aborted);
  EXPECT_EQ(sinks.messages,
            std::vector<std::string>{"Symbolic link to a file that does not exist"});
  EXPECT_TRUE(sinks.questions.empty());
  EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
  EXPECT_FALSE(fs::exists(dir / "target.csv"));
}

TEST_F(RunOnFiles, DevicesAndPipesAreWrittenAsTheyAre) {
  const Sample sample = Lines(1000);
  const fs::path from = dir / "in.txt";
  WriteBytes(from, sample.source);

  EXPECT_EQ(Run(TwoFieldOptions(from, "/dev/null")), RunOutcome::Completed);
  EXPECT_TRUE(sinks.messages.empty());
  EXPECT_TRUE(sinks.questions.empty());

  // The reader is this process; the whole output fits into the pipe's
  // buffer, so the run never waits for it.
  const fs::path pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  sinks = RecordingSinks();
  ::alarm(30);
  EXPECT_EQ(Run(TwoFieldOptions(from, pipe)), RunOutcome::Completed);
  ::alarm(0);
  EXPECT_TRUE(sinks.messages.empty());
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  ::close(reader);
  EXPECT_EQ(received, sample.csv);

  // A descriptor by its name (/dev/fd/N, /dev/stdout and links to them) is
  // written where it stands, as a shell opened it: appending to what a file
  // held, never replacing it; and one that reaches the source is refused.
  const fs::path all = dir / "all.csv";
  WriteBytes(all, "earlier\n");
  const int appending = ::open(all.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appending, 0);
  const std::string byNumber = "/dev/fd/" + std::to_string(appending);
  fs::create_symlink(byNumber, dir / "link-to-fd");
  for (const fs::path& name : {fs::path(byNumber), dir / "link-to-fd",
                               fs::path("/proc/self/fd/" + std::to_string(appending))}) {
    SCOPED_TRACE(name);
    sinks = RecordingSinks();
    EXPECT_EQ(Run(TwoFieldOptions(from, name)), RunOutcome::Completed);
    EXPECT_TRUE(sinks.messages.empty());
    EXPECT_TRUE(sinks.questions.empty());
  }
  ::close(appending);
  EXPECT_EQ(ReadBytes(all), "earlier\n" + sample.csv + sample.csv + sample.csv);
  const int source = ::open(from.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(source, 0);
  sinks = RecordingSinks();
  EXPECT_EQ(Run(TwoFieldOptions(from, "/dev/fd/" + std::to_string(source))), RunOutcome::Aborted);
  ::close(source);
  EXPECT_EQ(sinks.messages, std::vector<std::string>{std::string(kSameFile)});
  EXPECT_EQ(ReadBytes(from), sample.source);
}

// Another program cuts, extends or rewrites the source while the main pass
// reads it. With or without the line count first, the run must not call the
// result complete.
TEST_F(RunOnFiles, SourceChangedDuringTheMainPassIsReported) {
  const Sample sample = Lines(60000);  // over 1 MB, so several reads
  const fs::path from = dir / "in.txt";
  const fs::path to = dir / "out.csv";
  const auto rewrite = [&](off_t at, std::string_view bytes) {
    const int fd = ::open(from.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    bool keepTime;  // the change restores the time, so only the size can tell
  };
  const Case cases[] = {
      {"cut", [&] { fs::resize_file(from, sample.source.size() / 2); }, false},
      {"cut, time restored", [&] { fs::resize_file(from, sample.source.size() / 2); }, true},
      // The text left after the last field delimiter would make the pass
      // tell of unconverted text: about a source that changed, that says
      // nothing.
      {"cut inside a field", [&] { fs::resize_file(from, sample.source.size() / 2 + 3); }, false},
      {"grown", [&] { rewrite(sample.source.size(), "1x\n1y\n"); }, false},
      {"grown, time restored", [&] { rewrite(sample.source.size(), "1x\n1y\n"); }, true},
      {"rewritten in place", [&] { rewrite(sample.source.size() - 4, "9"); }, false},
      // Only the change time, which no program can set back, tells.
      {"rewritten in place, time restored", [&] { rewrite(sample.source.size() - 4, "9"); }, true},
  };
  for (const char* lines : {"", "-1"}) {
    const int mainOpening = *lines ? 2 : 1;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " / " + lines);
      WriteBytes(from, sample.source);
      SetTimeInThePast(from);
      fs::remove(to);
      files = WrappingFileSystem();
      sinks = RecordingSinks();
      bool changed = false;
      files.afterRead = [&](int opening, std::uint64_t) {
        if (opening != mainOpening || changed) return;
        changed = true;
        c.change();
        if (c.keepTime) SetTimeInThePast(from);
      };
      ConversionOptions options = TwoFieldOptions(from, to);
      options.lineToRemove = lines;
      EXPECT_EQ(Run(options), RunOutcome::Stopped);
      EXPECT_TRUE(changed);
      EXPECT_EQ(sinks.messages, std::vector<std::string>{std::string(kSourceChanged) + " " +
                                                         std::string(kDestinationNotCreated)});
      EXPECT_FALSE(fs::exists(to));
    }
  }

  // The same change during the line count: nothing is created.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in the count");
    WriteBytes(from, sample.source);
    SetTimeInThePast(from);
    fs::remove(to);
    files = WrappingFileSystem();
    sinks = RecordingSinks();
    bool changed = false;
    files.afterRead = [&](int opening, std::uint64_t) {
      if (opening != 1 || changed) return;
      changed = true;
      c.change();
      if (c.keepTime) SetTimeInThePast(from);
    };
    ConversionOptions options = TwoFieldOptions(from, to);
    options.lineToRemove = "-1";
    EXPECT_EQ(Run(options), RunOutcome::Aborted);
    EXPECT_EQ(sinks.messages, std::vector<std::string>{std::string(kSourceChanged)});
    EXPECT_EQ(files.creates, 0);
  }
}

}  // namespace
}  // namespace vorbel
