// DetectChoicesInSample over arbitrary bytes: the first byte picks whether
// the sample is the whole source and which delimiter, if any, is given.
//
// Whatever the bytes, the confidence lies in 0..1, a sure proposal is a
// found one at or above kSureConfidence, a found proposal's delimiters do
// not conflict and keep a given one, the candidates are few, and the
// answer is the same when asked again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/preview.h"

namespace {

void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

bool Same(const vorbel::Detection& a, const vorbel::Detection& b) {
  return a.found == b.found && a.sure == b.sure && a.confidence == b.confidence &&
         a.summary == b.summary && a.candidates.size() == b.candidates.size() &&
         a.choices.inFieldDelimiter == b.choices.inFieldDelimiter &&
         a.choices.inLineDelimiter == b.choices.inLineDelimiter &&
         a.choices.separated == b.choices.separated && a.choices.quoted == b.choices.quoted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t how = data[0];
  const std::string_view sample(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool whole = (how & 1) != 0;
  vorbel::DetectionGiven given;
  static constexpr vorbel::DelimiterPair kFields[] = {{9, 0}, {44, 0}, {59, 0}, {27, 0}};
  static constexpr vorbel::DelimiterPair kLines[] = {{10, 0}, {13, 10}, {0, 0}, {30, 0}};
  if ((how & 2) != 0) given.field = kFields[(how >> 4) & 3];
  if ((how & 4) != 0) given.line = kLines[(how >> 6) & 3];

  const vorbel::Detection d = vorbel::DetectChoicesInSample(sample, whole, given);
  Check(d.confidence >= 0 && d.confidence <= 1, "confidence outside 0..1");
  Check(!d.sure || (d.found && d.confidence >= vorbel::kSureConfidence), "sure without reason");
  Check(d.candidates.size() <= vorbel::kDetectionCandidates, "too many candidates");
  for (const vorbel::DetectionCandidate& c : d.candidates) {
    Check(c.confidence >= 0 && c.confidence <= 1, "a candidate's confidence outside 0..1");
  }
  if (d.found) {
    Check(!vorbel::DelimitersConflict(d.choices.inFieldDelimiter, d.choices.inLineDelimiter),
          "conflicting delimiters proposed");
    if (given.field) Check(d.choices.inFieldDelimiter == *given.field, "given field not kept");
    if (given.line) Check(d.choices.inLineDelimiter == *given.line, "given line not kept");
  }
  Check(Same(d, vorbel::DetectChoicesInSample(sample, whole, given)), "not repeatable");
  return 0;
}
