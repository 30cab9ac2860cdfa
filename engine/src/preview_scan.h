// The reference scanner over bytes in memory, keeping the lines it
// completes: what the preview shows and what detection weighs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorbel/engine/preview.h"
#include "vorbel/engine/record_scanner.h"
#include "vorbel/engine/removal_rules.h"

namespace vorbel::detail {

// The fields of one CSV line as the scanner joined them (`fields` of them).
std::vector<std::string> SplitCsvLine(std::string_view csvLine, std::int64_t fields);

class SampleScanner {
 public:
  // Keeps the first `maxLines` lines; their fields only with `keepFields`.
  SampleScanner(const ConversionOptions& options, const RemovalRules& rules, std::size_t maxLines,
                bool keepFields);
  ~SampleScanner();
  SampleScanner(const SampleScanner&) = delete;
  SampleScanner& operator=(const SampleScanner&) = delete;

  // Source bytes in order, cut into blocks at 512-byte steps from the start
  // of `bytes`. False once the scan stopped at a limit or has its lines.
  bool Feed(std::string_view bytes);
  // The end of the source.
  void Finish();

  ScanStatus status() const { return status_; }
  bool finished() const { return finished_; }
  std::int64_t linesSeen() const { return linesSeen_; }
  const std::vector<PreviewLine>& lines() const { return lines_; }
  std::vector<PreviewLine> TakeLines() { return std::move(lines_); }
  SourceEnd sourceEnd() const;
  // What a run would show about the bytes fed so far, in a run's order.
  std::vector<RunMessage> Notices() const;

 private:
  struct Parts;
  bool Full() const { return maxLines_ > 0 && lines_.size() >= maxLines_; }

  ConversionOptions options_;
  std::size_t maxLines_;
  std::unique_ptr<Parts> parts_;
  std::vector<PreviewLine> lines_;
  std::int64_t linesSeen_ = 0;
  ScanStatus status_ = ScanStatus::Continue;
  bool finished_ = false;
};

}  // namespace vorbel::detail
