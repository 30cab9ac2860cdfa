#include "vorbel/engine/line_count.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "block_reader.h"
#include "scan/implementations.h"

namespace vorbel {

namespace {

using detail::BlockCounter;
using detail::CountState;
using detail::kBlockReadSlack;
using detail::ScanImplementation;
using detail::ScanSetup;

// Each thread reads its chunk in pieces of this size, small enough to be
// still in its cache when the count reaches them.
constexpr std::size_t kPiece = 128 * kBlockSize;
// The states a chunk is counted from: one for each mode, and with quoted
// fields InText once more for a field that already has text (or quotes),
// where a quote is text and opens nothing.
constexpr std::size_t kModes = 7;
constexpr std::size_t kInTextWithText = 6;
// More threads than this only queue for the memory the copies go through.
constexpr unsigned kMostThreads = 8;

std::size_t ModeIndex(ScanMode mode) { return static_cast<std::size_t>(mode); }

// The start a count in `state` is counted from.
std::size_t StartIndex(const CountState& state, bool quoted) {
  if (quoted && state.mode == ScanMode::InText && (state.hasText || state.quoteOpened)) {
    return kInTextWithText;
  }
  return ModeIndex(state.mode);
}

CountState StartState(std::size_t index) {
  CountState start;
  if (index == kInTextWithText) {
    start.hasText = true;
  } else {
    start.mode = static_cast<ScanMode>(index);
  }
  return start;
}

// What one chunk does to a count that enters it in each start state. With
// a line delimiter the mode alone decides which bytes end lines (with
// quoted fields, also whether the field has begun); the rest of the state
// only makes the figures of the line still open. So a chunk counted from a
// start with the rest at zero gives the true number of line ends, and once
// it has seen one, the true state at its end: a completed line leaves the
// state as at the start of the source.
struct ChunkCount {
  std::array<CountState, kModes> end{};
  std::array<bool, kModes> lineSeen{};
  std::uint64_t bytes = 0;
  bool cut = false;  // fewer bytes than the size promised: the file changed
  std::string error;
};

struct ReadOutcome {
  std::uint64_t bytes = 0;
  bool cut = false;
  bool halted = false;  // afterPiece ended it
  std::string error;
};

// Reads `size` bytes from `begin` on in pieces, hands every 512-byte block
// (with kBlockReadSlack readable bytes behind it) to onBlock and calls
// afterPiece behind each piece, which ends the read early by returning false. Chunks start at
// multiples of the block size, so the blocks are the ones the main pass walks.
template <typename OnBlock, typename AfterPiece>
ReadOutcome ReadBlocksAt(InputFile& source, std::uint64_t begin, std::uint64_t size, char* buffer,
                         OnBlock onBlock, AfterPiece afterPiece) {
  ReadOutcome outcome;
  while (outcome.bytes < size) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - outcome.bytes));
    IoResult got = source.ReadAt(begin + outcome.bytes, buffer, want);
    if (!got.ok()) {
      outcome.error = std::move(*got.error);
      return outcome;
    }
    std::memset(buffer + got.bytes, 0, kBlockReadSlack);
    for (std::size_t at = 0; at < got.bytes; at += kBlockSize) {
      onBlock(std::string_view(buffer + at, std::min(kBlockSize, got.bytes - at)));
    }
    outcome.bytes += got.bytes;
    if (!afterPiece()) {
      outcome.halted = true;
      return outcome;
    }
    if (got.bytes < want) {
      outcome.cut = true;
      return outcome;
    }
  }
  return outcome;
}

// Counts one chunk from every mode in `modes`. Two counts that have both
// seen a line end and stand in the same state go on alike, so one of them
// stops there and the other carries both. `halt` is asked behind every
// piece; true leaves the chunk unfinished.
template <typename Halt>
void CountChunk(const ScanImplementation& implementation, InputFile& source, const ScanSetup& setup,
                const std::array<bool, kModes>& modes, std::uint64_t begin, std::uint64_t size,
                char* buffer, ChunkCount& out, Halt halt) {
  std::vector<std::unique_ptr<BlockCounter>> counters;
  std::array<std::size_t, kModes> carrier{};
  std::array<std::int64_t, kModes> offset{};  // lines ahead of the carrier's
  for (std::size_t mode = 0; mode < kModes; ++mode) {
    if (!modes[mode]) continue;
    carrier[mode] = counters.size();
    counters.push_back(implementation.makeCounter(setup));
    counters.back()->Restore(StartState(mode));
  }
  std::vector<bool> running(counters.size(), true);
  auto onBlock = [&](std::string_view block) {
    for (std::size_t i = 0; i < counters.size(); ++i) {
      if (running[i]) counters[i]->Feed(block);
    }
  };
  auto afterPiece = [&] {
    for (std::size_t b = 1; b < counters.size(); ++b) {
      if (!running[b]) continue;
      CountState later = counters[b]->state();
      if (later.lineNumber == 0) continue;
      for (std::size_t a = 0; a < b; ++a) {
        if (!running[a]) continue;
        CountState earlier = counters[a]->state();
        if (earlier.lineNumber == 0) continue;
        const std::int64_t ahead = later.lineNumber - earlier.lineNumber;
        earlier.lineNumber = later.lineNumber;
        if (!(earlier == later)) continue;
        for (std::size_t mode = 0; mode < kModes; ++mode) {
          if (modes[mode] && carrier[mode] == b) {
            carrier[mode] = a;
            offset[mode] += ahead;
          }
        }
        running[b] = false;
        break;
      }
    }
    return !halt();
  };
  ReadOutcome read = ReadBlocksAt(source, begin, size, buffer, onBlock, afterPiece);
  out.bytes = read.bytes;
  out.cut = read.cut;
  out.error = std::move(read.error);
  for (std::size_t mode = 0; mode < kModes; ++mode) {
    if (!modes[mode]) continue;
    CountState end = counters[carrier[mode]]->state();
    end.lineNumber += offset[mode];
    out.end[mode] = end;
    out.lineSeen[mode] = end.lineNumber > 0;
  }
}

CountResult Stopped() {
  CountResult result;
  result.stopped = true;
  return result;
}

CountResult CountInOnePass(const ScanImplementation& implementation, InputFile& source,
                           const ScanSetup& setup, const std::function<bool()>& stopRequested) {
  const std::unique_ptr<BlockCounter> counter = implementation.makeCounter(setup);
  std::uint64_t bytes = 0;
  std::uint64_t blocks = 0;
  bool stopped = false;
  const detail::WalkResult walk = detail::WalkBlocks<true>(
      source, detail::kDefaultReadSize, [&](std::uint64_t total) { bytes = total; },
      [&](std::string_view block) {
        counter->Feed(block);
        // As often as the reads come, not per block: the count is the run's
        // fastest loop.
        if (++blocks % (detail::kDefaultReadSize / kBlockSize) == 0 && stopRequested &&
            stopRequested()) {
          stopped = true;
          return false;
        }
        return true;
      });
  if (stopped) return Stopped();
  if (walk.end == detail::WalkEnd::ReadFailed) return {0, bytes, walk.error};
  return {counter->Total(), bytes, {}};
}

// The starts a count can stand in at a block's end with these delimiters.
std::array<bool, kModes> StartsFor(const ScanSetup& setup) {
  std::array<bool, kModes> modes{};
  modes[ModeIndex(ScanMode::InText)] = true;
  modes[ModeIndex(ScanMode::FieldDelimiterPending)] = setup.f2 > 0;
  modes[ModeIndex(ScanMode::AfterField)] = !setup.separated;
  modes[ModeIndex(ScanMode::LineDelimiterPending)] = setup.l2 > 0;
  modes[ModeIndex(ScanMode::InQuotes)] = setup.quoted;
  modes[ModeIndex(ScanMode::QuotePending)] = setup.quoted;
  modes[kInTextWithText] = setup.quoted;
  return modes;
}

// Chains the chunks' counts in order, each from the mode the chunk before
// ended in; a chunk in which no line ended is counted again from the true
// state it enters with.
template <typename Halt>
CountResult ChainChunks(const ScanImplementation& implementation, InputFile& source,
                        const ScanSetup& setup, std::uint64_t size, std::uint64_t chunkBytes,
                        const std::vector<ChunkCount>& counts, const Halt& halt) {
  const std::uint64_t chunks = counts.size();
  auto chunkSize = [&](std::uint64_t i) { return std::min(chunkBytes, size - i * chunkBytes); };
  const std::unique_ptr<BlockCounter> counter = implementation.makeCounter(setup);
  const std::unique_ptr<char[]> buffer(new char[kPiece + kBlockReadSlack]);
  CountState state;
  std::uint64_t bytes = 0;
  for (std::uint64_t i = 0; i < chunks; ++i) {
    const ChunkCount& count = counts[static_cast<std::size_t>(i)];
    if (!count.error.empty()) return {0, bytes + count.bytes, count.error};
    const std::size_t mode = StartIndex(state, setup.quoted);
    CountState fresh = StartState(mode);
    fresh.lineNumber = state.lineNumber;
    if (count.lineSeen[mode] || state == fresh) {
      const std::int64_t before = state.lineNumber;
      state = count.end[mode];
      state.lineNumber += before;
      bytes += count.bytes;
    } else {
      // No line ended in this chunk: the line still open needs the figures
      // it entered with, so this one chunk is counted again from them.
      counter->Restore(state);
      ReadOutcome again = ReadBlocksAt(
          source, i * chunkBytes, chunkSize(i), buffer.get(),
          [&](std::string_view block) { counter->Feed(block); }, [&] { return !halt(); });
      if (again.halted) return Stopped();
      if (!again.error.empty()) return {0, bytes + again.bytes, std::move(again.error)};
      state = counter->state();
      bytes += again.bytes;
      if (again.cut) break;
    }
    if (count.cut) break;
  }
  if (bytes == size) {
    // One byte more than the size told shows a file that grew.
    char probe[1];
    IoResult got = source.ReadAt(size, probe, 1);
    if (!got.ok()) return {0, bytes, std::move(*got.error)};
    bytes += got.bytes;
  }
  counter->Restore(state);
  return {counter->Total(), bytes, {}};
}

CountResult CountInChunks(const ScanImplementation& implementation, InputFile& source,
                          const ScanSetup& setup, std::uint64_t size, std::uint64_t chunkBytes,
                          unsigned threads, const std::function<bool()>& stopRequested) {
  const std::uint64_t chunks = (size + chunkBytes - 1) / chunkBytes;
  auto chunkSize = [&](std::uint64_t i) { return std::min(chunkBytes, size - i * chunkBytes); };
  const std::array<bool, kModes> modes = StartsFor(setup);
  std::array<bool, kModes> firstModes{};
  firstModes[ModeIndex(ScanMode::InText)] = true;

  std::vector<ChunkCount> counts(static_cast<std::size_t>(chunks));
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> stop{false};
  // Only the caller's thread asks whoever drives the count; the helpers
  // see its answer here, behind their next piece.
  std::atomic<bool> halted{false};
  const auto callerHalts = [&] {
    if (!halted.load(std::memory_order_relaxed) && stopRequested && stopRequested()) {
      halted.store(true);
    }
    return halted.load(std::memory_order_relaxed);
  };
  const auto helperHalts = [&] { return halted.load(std::memory_order_relaxed); };
  // A chunk taken after a failure or a cut lies behind it, so every chunk
  // in front of the first failure is counted.
  auto work = [&](const auto& halt) {
    const std::unique_ptr<char[]> buffer(new char[kPiece + kBlockReadSlack]);
    for (;;) {
      if (halt()) return;
      const std::uint64_t i = next.fetch_add(1);
      if (i >= chunks || stop.load()) return;
      ChunkCount& count = counts[static_cast<std::size_t>(i)];
      CountChunk(implementation, source, setup, i == 0 ? firstModes : modes, i * chunkBytes,
                 chunkSize(i), buffer.get(), count, halt);
      if (!count.error.empty() || count.cut) stop.store(true);
    }
  };
  std::vector<std::thread> helpers;
  const unsigned wanted = static_cast<unsigned>(std::min<std::uint64_t>(threads, chunks));
  for (unsigned i = 1; i < wanted; ++i) {
    try {
      helpers.emplace_back([&] { work(helperHalts); });
    } catch (const std::system_error&) {
      break;  // fewer threads, the same chunks
    }
  }
  work(callerHalts);
  for (std::thread& helper : helpers) helper.join();
  // The helpers may have taken every chunk before the caller asked.
  if (callerHalts()) return Stopped();

  return ChainChunks(implementation, source, setup, size, chunkBytes, counts, callerHalts);
}

}  // namespace

namespace detail {

CountResult CountLinesWith(const ScanImplementation& implementation, InputFile& source,
                           const ConversionOptions& options, const RemovalRules& rules,
                           const CountSpread& spread, const std::function<bool()>& stopRequested) {
  const ScanSetup setup(options, rules);
  unsigned threads = spread.threads;
  if (threads == 0) {
    const unsigned cores = detail::UsableCores();
    threads = std::min(cores, kMostThreads);
  }
  const std::optional<std::uint64_t> size = source.Size();
  // Without a line delimiter a line ends after so many fields, which a
  // chunk cannot know of the chunks before it.
  if (setup.l1 <= 0 || threads < 2 || !size || *size < spread.smallest ||
      !source.HasPositionedReads()) {
    return CountInOnePass(implementation, source, setup, stopRequested);
  }
  std::uint64_t chunkBytes = spread.chunkBytes;
  if (chunkBytes == 0) {
    // A few chunks for each thread, so that the last ones even out.
    chunkBytes = std::clamp<std::uint64_t>(*size / (std::uint64_t{threads} * 4),
                                           std::uint64_t{1} << 20, std::uint64_t{16} << 20);
  }
  chunkBytes = std::max<std::uint64_t>(kBlockSize, chunkBytes - chunkBytes % kBlockSize);
  if (*size <= chunkBytes) return CountInOnePass(implementation, source, setup, stopRequested);
  return CountInChunks(implementation, source, setup, *size, chunkBytes, threads, stopRequested);
}

}  // namespace detail

CountResult CountLines(InputFile& source, const ConversionOptions& options,
                       const RemovalRules& rules, const CountSpread& spread,
                       const std::function<bool()>& stopRequested) {
  return detail::CountLinesWith(detail::ChosenImplementation(), source, options, rules, spread,
                                stopRequested);
}

}  // namespace vorbel
