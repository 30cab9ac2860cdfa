#include "vorbel/window/destination_name.h"

#include <algorithm>

namespace vorbel {

std::string ProposedDestinationName(std::string_view source) {
  const std::size_t folderEnd = source.find_last_of("/\\");
  const std::size_t nameStart = folderEnd == std::string_view::npos ? 0 : folderEnd + 1;
  if (nameStart == source.size()) return {};
  const std::size_t dot = source.rfind('.');
  if (dot == std::string_view::npos || dot <= nameStart) return std::string(source) + ".csv";
  const std::string_view stem = source.substr(0, dot);
  const std::string_view extension = source.substr(dot);
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  const bool isCsv =
      extension.size() == 4 &&
      std::equal(extension.begin(), extension.end(), std::string_view(".csv").begin(),
                 [&](char a, char b) { return lower(a) == b; });
  // Proposing the source itself would only make Convert refuse it.
  if (isCsv) return std::string(stem) + ".converted.csv";
  return std::string(stem) + ".csv";
}

std::optional<std::string> FollowingDestination(std::string_view previous, std::string_view next,
                                                std::string_view destination) {
  // The name proposed for the last source is the window's own: left there,
  // the next source's CSV would replace the last one's.
  if (!destination.empty() && destination != ProposedDestinationName(previous)) return std::nullopt;
  return ProposedDestinationName(next);
}

}  // namespace vorbel
