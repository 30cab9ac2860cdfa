// The notices that point at a choice which reads the source better, for
// the run and the preview.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../detection_sample.h"
#include "../preview_scan.h"
#include "reading.h"
#include "vorbel/engine/preview.h"
#include "vorbel/engine/record_scanner.h"

namespace vorbel::detail {

std::optional<RunMessage> ChoiceHint(std::string_view bytes, bool whole,
                                     const ConversionOptions& options) {
  ConversionOptions reading = options;
  reading.colToRemove.clear();
  reading.lineToRemove.clear();
  const auto convert = [&](const ConversionOptions& choices) {
    SampleScanner scanner(choices, RemovalRules{}, kVerifyLines, true);
    scanner.Feed(bytes);
    if (whole) scanner.Finish();
    return scanner.TakeLines();
  };
  const std::vector<PreviewLine> asChosen = convert(reading);
  const DelimiterCodes codes(reading);
  if (codes.l1 > 0 && !reading.separated) {
    // Read as separated: the text after the last field delimiter of each
    // line is its last field. Worth saying where nearly every line has one
    // and the lines then agree on their count.
    ConversionOptions separated = reading;
    separated.separated = true;
    const std::vector<PreviewLine> lines = convert(separated);
    std::int64_t withText = 0;
    std::map<std::int64_t, std::int64_t> byCount;
    for (const PreviewLine& line : lines) {
      if (!line.fields.empty() && !line.fields.back().empty()) withText += 1;
      byCount[line.fieldCount] += 1;
    }
    std::int64_t modal = 0;
    std::int64_t modalCount = 0;
    for (const auto& [count, n] : byCount) {
      if (n > modal) {
        modal = n;
        modalCount = count;
      }
    }
    const auto all = static_cast<std::int64_t>(lines.size());
    if (all >= 2 && withText * 10 >= all * 9 && modal * 10 >= all * 9 && modalCount >= 2 &&
        asChosen.size() < lines.size()) {
      Notice notice = NoticeOf(NoticeKind::SeparatedHint);
      notice.proposed = options;
      notice.proposed->separated = true;
      return RunMessage::Noticed(std::string(kSeparatedHint), std::move(notice));
    }
  }
  // Without a line delimiter, one field to a line is what was asked for.
  const bool oneField = codes.l1 > 0 && asChosen.size() >= 2 &&
                        std::all_of(asChosen.begin(), asChosen.end(),
                                    [](const PreviewLine& l) { return l.fieldCount == 1; });
  if (!oneField && !asChosen.empty()) return std::nullopt;
  const Detection found = DetectSample(bytes, whole);
  // A guess from a few lines would mislead more than it helps.
  if (!found.found || found.confidence < 0.6) return std::nullopt;
  const ConversionOptions& proposed = found.choices;
  if (proposed.inFieldDelimiter == options.inFieldDelimiter &&
      proposed.inLineDelimiter == options.inLineDelimiter &&
      proposed.separated == options.separated && proposed.quoted == options.quoted) {
    return std::nullopt;
  }
  Notice notice = NoticeOf(NoticeKind::ChoiceProposal);
  notice.oneFieldPerLine = oneField;
  notice.proposed = WithReadingChoices(options, proposed);
  std::string summary = found.summary;
  if (!summary.empty()) summary[0] = static_cast<char>(summary[0] - 'A' + 'a');
  return RunMessage::Noticed(
      std::string(oneField ? std::string(kOneFieldHint) + " " : std::string()) +
          "'Find delimiters' proposes: " + summary,
      std::move(notice));
}

ConversionOptions WithReadingChoices(const ConversionOptions& options,
                                     const ConversionOptions& reading) {
  ConversionOptions with = options;
  with.encoding = reading.encoding;
  with.inFieldDelimiter = reading.inFieldDelimiter;
  with.inLineDelimiter = reading.inLineDelimiter;
  with.fieldPerLine = reading.fieldPerLine;
  with.separated = reading.separated;
  with.quoted = reading.quoted;
  return with;
}

}  // namespace vorbel::detail
