/*
 * Words the removed columns that the source has as one sentence: the ranges are cut to the
 * source's width, sorted, merged and listed.
 */
#include "vorbel/window/status_texts.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vorbel {

std::string RemovedColumnsText(const RemovalRules& rules, std::int64_t columns) {
  // The removal texts of the last file stay in their boxes: only the
  // columns this source has are worth naming.
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  for (const ColumnRange& range : rules.columns) {
    const std::int64_t first = std::max<std::int64_t>(range.first, 1);
    const std::int64_t last = std::min<std::int64_t>(range.last, columns);
    if (first <= last) runs.emplace_back(first, last);
  }
  if (runs.empty()) return {};
  // Merging compares a run with the last merged one alone, so the runs must be ordered by their
  // first column.
  std::sort(runs.begin(), runs.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> merged = {runs.front()};
  for (const auto& run : runs) {
    // The + 1 joins neighbours as well: 2 to 3, 4 and 9 to 10 merge into 2 to 4 and 9 to 10, which
    // read "Columns 2 to 4, 9 and 10".
    if (run.first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, run.second);
    } else {
      merged.push_back(run);
    }
  }
  std::vector<std::string> items;
  for (const auto& [first, last] : merged) {
    if (last - first >= 2) {
      items.push_back(std::to_string(first) + " to " + std::to_string(last));
    } else {
      for (std::int64_t column = first; column <= last; ++column) {
        items.push_back(std::to_string(column));
      }
    }
  }
  // A single item such as "2 to 4" still takes the plural.
  const bool one = items.size() == 1 && merged.front().first == merged.front().second;
  std::string text = one ? "Column " : "Columns ";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text + (one ? " is" : " are") + " left out by the removal texts.";
}

}  // namespace vorbel
