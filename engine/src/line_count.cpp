#include "vorbel/line_count.h"

#include "block_reader.h"
#include "fast_scanner.h"

namespace vorbel {

namespace detail {
std::unique_ptr<BlockCounter> NewCounter(const ScanSetup& setup);
}  // namespace detail

CountResult CountLines(InputFile& source, const ConversionOptions& options,
                       const RemovalRules& rules) {
  const detail::ScanSetup setup(options, rules);
  const std::unique_ptr<detail::BlockCounter> counter = detail::NewCounter(setup);
  const detail::WalkResult walk = detail::WalkBlocks<true>(
      source, detail::kDefaultReadSize, [](std::uint64_t) {},
      [&](std::string_view block) {
        counter->Feed(block);
        return true;
      });
  if (walk.end == detail::WalkEnd::ReadFailed) return {0, walk.error};
  return {counter->Total(), {}};
}

}  // namespace vorbel
