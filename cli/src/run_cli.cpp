/*
 * Takes one invocation from its arguments to its exit status. Help, version and usage errors end
 * at once; otherwise the standard streams are settled, then the delimiters by detection, and then
 * the request is previewed or converted, or its detection printed. The order matters, because the
 * file system object is built from the settled streams and detection changes the request that the
 * later steps read. Errors, progress and the summary go to err, apart from the results on out.
 */
#include "vorbel/cli/run_cli.h"

#include <cerrno>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <system_error>
#include <variant>

#include "vorbel/cli/command_line.h"
#include "vorbel/cli/source_look.h"
#include "vorbel/cli/standard_streams.h"
#include "vorbel/cli/terminal_sinks.h"
#include "vorbel/engine/conversion_run.h"
#include "vorbel/engine/removal_parser.h"
#include "vorbel/os/standard_streams.h"
#include "vorbel/os/stop_signals.h"

namespace vorbel::cli {
namespace {

// An empty result means the size is unknown, whether the path is empty or the query failed. The
// error_code overload reports such failures without throwing.
std::optional<std::uint64_t> SourceSize(const std::filesystem::path& source) {
  if (source.empty()) return std::nullopt;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(source, error);
  if (error) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

// Like every GNU program, a help text that could not be written is a
// failure, not a success with nothing to show.
int WriteResult(std::ostream& out, std::ostream& err, std::string_view text) {
  // The stream tells only that a write failed. Clearing errno first keeps a leftover value from an
  // earlier call from being reported as the cause.
  errno = 0;
  // Without the flush, a buffered text could fail after the exit status was already decided.
  out << text << std::flush;
  if (out) return kExitCompleted;
  // Saved at once, since writing to err may change errno.
  const int error = errno;
  err << "vorbel-cli: standard output: "
      << (error != 0 ? std::system_category().message(error) : std::string("write error")) << '\n'
      << std::flush;
  return kExitStopped;
}

// The same test as the run's, so that only a text the run would accept
// counts.
bool CountsFromTheBottom(const ConversionOptions& options) {
  const ParseResult parsed = ParseRemovalTexts(options.colToRemove, options.lineToRemove);
  // Texts that do not parse give a null pointer and so false, which leaves their refusal to the
  // run.
  const auto* rules = std::get_if<RemovalRules>(&parsed);
  return rules != nullptr && rules->hasNegativeLine;
}

int ExitStatus(RunOutcome outcome) {
  // Without a default case, a compiler can warn when an outcome is added and not handled here.
  switch (outcome) {
    case RunOutcome::Completed:
      return kExitCompleted;
    case RunOutcome::Stopped:
      return kExitStopped;
    case RunOutcome::Aborted:
      break;
  }
  return kExitAborted;
}

// Writing the source itself through standard output would destroy it, and
// so would replacing the file that standard input reads.
bool OneFileAsBoth(const StreamsFileSystem::Streams& streams, const ConversionOptions& options) {
  // With both streams standard, they are compared with each other; with one, it is compared with
  // the named file on the other side. Two named files give false here.
  if (streams.destination) {
    return streams.source ? StandardOutputIsStandardInput()
                          : !options.fileFrom.empty() && StandardOutputIs(options.fileFrom);
  }
  return streams.source && !options.fileTo.empty() && StandardInputIs(options.fileTo);
}

}  // namespace

Terminal ProcessTerminal() {
  Terminal terminal;
  terminal.stdinIsTerminal = os::IsConsole(os::StandardStream::Input);
  terminal.stderrIsTerminal = os::IsConsole(os::StandardStream::Error);
  // Points at the process-wide flag; RunCli also accepts a null pointer here and then skips its
  // own check for an interruption.
  terminal.stop = &os::ProcessStopFlag();
  return terminal;
}

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, const Terminal& terminal) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  switch (parsed.action) {
    case ParsedCommandLine::Action::ShowHelp:
      return WriteResult(out, err, parsed.text);
    case ParsedCommandLine::Action::ShowVersion:
      return WriteResult(out, err, parsed.text + '\n');
    case ParsedCommandLine::Action::UsageError:
      // The text can repeat what was typed, so control characters are escaped before they reach
      // the terminal.
      err << "vorbel-cli: " << EscapeControls(parsed.text) << "\n"
          << "Try 'vorbel-cli --help' for more information.\n"
          << std::flush;
      return kExitUsage;
    case ParsedCommandLine::Action::Convert:
      break;
  }

  // A copy, because detection writes its findings into the request.
  CliRequest request = parsed.request;
  // Preview and detection have no destination, so only a conversion can claim standard output for
  // its CSV.
  StreamsFileSystem::Streams streams{
      IsStandardStream(request.options.fileFrom),
      request.mode == CliMode::Convert && IsStandardStream(request.options.fileTo),
      {}};
  if (IsStreamSource(request.options.fileFrom)) {
    streams.namedSource = request.options.fileFrom;
    if (CountsFromTheBottom(request.options)) {
      err << "vorbel-cli: lines counted from the bottom need a file as SOURCE: "
          << EscapeControls(PathText(request.options.fileFrom)) << " cannot be read twice\n"
          << "Try 'vorbel-cli --help' for more information.\n"
          << std::flush;
      return kExitUsage;
    }
  }
  StreamsFileSystem files(RealFileSystem(), streams, terminal.stop);
  if (request.mode == CliMode::Detect) return PrintDetection(request, out, err, files);
  if (request.autoField || request.autoLine || request.detectAll) {
    // A value is the exit status to end with; empty means the request now holds what was found.
    if (auto failed = ApplyDetection(request, err, files)) return *failed;
  }
  if (request.mode == CliMode::Preview) return PrintPreview(request, out, err, files);
  const bool streamSource = streams.source || !streams.namedSource.empty();
  // Declared before both sinks that use it, so it is destroyed after them.
  StatusLine status(err);
  const bool showProgress = terminal.stderrIsTerminal && !request.quiet;
  // Standard input that holds the source cannot also answer the question.
  CliMessageSink messages(in, err, status,
                          {request.yes, terminal.stdinIsTerminal && !streams.source});
  // A null status line hides the display only; the sink's counts are still read for the summary,
  // for example when err goes to a file.
  CliProgressSink progress(showProgress ? &status : nullptr,
                           streamSource ? std::nullopt : SourceSize(request.options.fileFrom),
                           terminal.refreshInterval, terminal.stop);
  // Must precede the run, which would otherwise start on a destination that is also its source.
  if (OneFileAsBoth(streams, request.options)) {
    messages.Warn(kSameFile);
    return kExitAborted;
  }

  const RunOutcome outcome = ConversionRun(files).Run(request.options, progress, messages);
  // Clears the progress text so that the lines below do not run into it.
  status.Clear();
  // A signal after the CSV took its name changes nothing: the run is
  // complete, and says so.
  if (outcome == RunOutcome::Completed) {
    os::ForgetStopRequest();
  } else if (terminal.stop != nullptr && terminal.stop->load() != 0 &&
             !messages.interruptionShown()) {
    err << "vorbel-cli: Interrupted.\n" << std::flush;
  }
  // A stopped run still reports how far it came; an aborted one prints no counts.
  if (outcome != RunOutcome::Aborted && !request.quiet) {
    err << "Fields: " << progress.fields() << "  Lines: " << progress.lines() << '\n' << std::flush;
  }
  // Comes before the strict test, so a completed run that converted nothing keeps its own status
  // even if it also warned under --strict.
  if (outcome == RunOutcome::Completed && messages.nothingConverted()) {
    return kExitNothingConverted;
  }
  // A completed run warns only of what it found at the end of the source.
  if (request.strict && outcome == RunOutcome::Completed && messages.warnings() > 0) {
    return kExitNotice;
  }
  return ExitStatus(outcome);
}

}  // namespace vorbel::cli
