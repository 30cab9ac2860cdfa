// Finding the reading choices of a source from its first bytes.
//
// Counting bytes per line proposes a few candidates cheaply (candidates.cpp);
// each is then judged the only way that counts, by converting the sample
// with it through the reference scanner, and ranked (ranking.cpp). Sources
// without a line delimiter are read by a count of fields (period.cpp). Two
// readings that differ in their delimiters and tie on everything but the
// lists' order are no clear winner, and detection says so.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../detection_sample.h"
#include "reading.h"
#include "thresholds.h"
#include "vorbel/engine/preview.h"
#include "vorbel/engine/source_text.h"

namespace vorbel {
namespace detail {
namespace {

// One column: a line code ends every line and no code splits them. The
// choices that read it so are given, but not proposed.
Detection OneColumn(const std::string& sample, Detection detection, const DetectionGiven& given) {
  std::vector<DelimiterPair> lines = LineCandidates(sample);
  if (given.line) lines = {*given.line};
  for (const DelimiterPair line : lines) {
    if (line.firstCode == 0 || line.firstCode > 13 || SplitLines(sample, line, false).size() < 2) {
      continue;
    }
    static constexpr std::array<DelimiterPair, 4> kUnused{{{9, 0}, {59, 0}, {44, 0}, {124, 0}}};
    for (const DelimiterPair field : kUnused) {
      const DelimiterPair chosen = given.field.value_or(field);
      if (!given.field && FindPair(sample, field, 0) != std::string::npos) continue;
      detection.choices.inFieldDelimiter = chosen;
      detection.choices.inLineDelimiter = line;
      detection.choices.separated = true;
      detection.summary = "Every line holds one field: no field delimiter was found.";
      return detection;
    }
  }
  detection.summary = "No delimiters were found that read the source.";
  return detection;
}

std::string ReadingText(const Reading& reading) {
  return "field delimiter " + DelimiterText(reading.field, false) + " with line delimiter " +
         DelimiterText(reading.line, true) + (reading.separated ? ", separated" : "") +
         (reading.quoted ? ", quoted" : "");
}

std::string Summary(const Reading& reading) {
  return "Field delimiter " + DelimiterText(reading.field, false) + ", line delimiter " +
         DelimiterText(reading.line, true) +
         (reading.line.firstCode == 0
              ? " with " + std::to_string(reading.fieldPerLine) + " fields per line"
              : std::string()) +
         (reading.separated ? ", fields separated" : "") +
         (reading.quoted ? ", quoted fields" : "") + ".";
}

ConversionOptions ChoicesOf(const Reading& reading, SourceEncoding encoding) {
  ConversionOptions choices;
  choices.encoding = encoding;
  choices.inFieldDelimiter = reading.field;
  choices.inLineDelimiter = reading.line;
  choices.fieldPerLine = reading.fieldPerLine > 0 ? reading.fieldPerLine : 3;
  choices.separated = reading.separated;
  choices.quoted = reading.quoted;
  return choices;
}

// How far a reading's lines agree, and how many of them there are to say so.
double Confidence(const Reading& reading, double periodicAlikeness) {
  const auto lines = static_cast<double>(std::max<std::int64_t>(reading.lines, 1));
  double share =
      reading.line.firstCode == 0 ? periodicAlikeness : static_cast<double>(reading.ragged) / lines;
  if (reading.line.firstCode != 0 && Tier(reading) == 1) {
    share = std::min(kRaggedConfidence, static_cast<double>(reading.multi) / lines);
  }
  const double evidence =
      std::min(1.0, static_cast<double>(reading.lines + 2) / kLinesForFullConfidence);
  // Line codes left in the fields: the best there is, but not a good one.
  const double blemish = reading.blemished ? kBlemishedConfidence : 1.0;
  return std::clamp(share * evidence * blemish, 0.0, 1.0);
}

// The valid readings that read the sample differently, best first.
std::vector<DetectionCandidate> Candidates(const std::vector<Reading>& readings,
                                           SourceEncoding encoding, double periodicAlikeness) {
  std::vector<DetectionCandidate> out;
  std::vector<const Reading*> listed;
  for (const Reading& reading : readings) {
    if (out.size() >= kDetectionCandidates) break;
    if (!reading.valid) continue;
    if (std::any_of(listed.begin(), listed.end(),
                    [&](const Reading* r) { return SameFields(*r, reading); })) {
      continue;
    }
    listed.push_back(&reading);
    out.push_back({ChoicesOf(reading, encoding),
                   Confidence(reading, reading.line.firstCode == 0 ? periodicAlikeness : 0),
                   Summary(reading)});
  }
  return out;
}

// Lines run together, read by a count of fields, in front where they read
// the sample better; the alikeness of their columns, or 0.
double AddCountedReading(std::vector<Reading>& readings, const std::string& sample,
                         bool wholeSource, bool hasQuote, const DetectionGiven& given) {
  const auto clear = [](const Reading& r) { return r.valid && !r.blemished && Tier(r) == 2; };
  // Line breaks that cut the sample into lines of two fields or more end
  // its lines: no count of fields is weighed against them.
  // A field delimiter of CR or LF is half of a line break read in two.
  const bool linesBroken = std::any_of(readings.begin(), readings.end(), [](const Reading& r) {
    return r.valid && !r.blemished && IsLineBreak(r.line) && r.fieldClass() <= 2 &&
           r.field.firstCode != 10 && r.field.firstCode != 13 && Tier(r) > 0 &&
           static_cast<double>(r.multi) >= kLineBreaksShare * static_cast<double>(r.lines);
  });
  const bool countedAllowed = (!given.line || given.line->firstCode == 0) && !linesBroken;
  if (countedAllowed &&
      (readings.empty() || !clear(readings.front()) || readings.front().fieldClass() > 1)) {
    PeriodicReading counted = CountedReading(sample, wholeSource, hasQuote, given.field);
    if (counted.reading && (readings.empty() || !clear(readings.front()) ||
                            counted.reading->fieldClass() < readings.front().fieldClass())) {
      readings.insert(readings.begin(), std::move(*counted.reading));
      return counted.alikeness;
    }
  }
  return 0;
}

// How blanks shape the sample; single spaces between every field put the
// space reading in front.
BlankShape AddSpaceReading(std::vector<Reading>& readings, const std::string& sample,
                           bool wholeSource, const DetectionGiven& given) {
  const bool lineByBreaks = readings.empty() || IsLineBreak(readings.front().line) ||
                            readings.front().line.firstCode == 0;
  const BlankShape blanks = given.field || !lineByBreaks ? BlankShape{} : ShapeOfBlanks(sample);
  if (blanks.singleSpaces && (readings.empty() || !readings.front().valid ||
                              readings.front().fieldClass() >= 2 || Tier(readings.front()) == 0)) {
    // Single spaces between every field: the space reads it, not a byte of
    // the values.
    const DelimiterPair line = readings.empty() || readings.front().line.firstCode == 0
                                   ? DelimiterPair{10, 0}
                                   : readings.front().line;
    Reading spaces({32, 0}, line, 0, true, false);
    Judge(spaces, sample, wholeSource);
    if (spaces.valid && Tier(spaces) == 2) readings.insert(readings.begin(), std::move(spaces));
  }
  return blanks;
}

}  // namespace

Detection DetectSample(std::string_view bytes, bool whole) {
  return DetectChoicesInSample(bytes, whole);
}

}  // namespace detail

Detection DetectChoicesInSample(std::string_view bytes, bool wholeSource,
                                const DetectionGiven& given) {
  using namespace detail;
  Detection detection;
  EncodingGuess guess;
  const std::string sample = DecodeSample(bytes, guess);
  SourceEncoding encoding = guess.encoding;
  detection.choices.encoding = encoding;
  detection.encodingConfidence = guess.confidence;
  if (sample.empty()) {
    detection.summary = "The source is empty.";
    return detection;
  }
  const bool hasQuote = sample.find('"') != std::string::npos;
  std::vector<Reading> readings = LineReadings(sample, wholeSource, hasQuote, given);

  const double periodicAlikeness =
      AddCountedReading(readings, sample, wholeSource, hasQuote, given);
  const BlankShape blanks = AddSpaceReading(readings, sample, wholeSource, given);
  detection.candidates = Candidates(readings, encoding, periodicAlikeness);

  const bool unread = readings.empty() || !readings.front().valid;
  if (blanks.aligned && (unread || !ReadsAlignedTable(sample, readings.front()))) {
    if (!unread) detection.choices = ChoicesOf(readings.front(), encoding);
    detection.summary =
        "No single delimiter: the columns are lined up with blanks. Convert the table to a "
        "delimited text first.";
    return detection;
  }
  if (unread) return OneColumn(sample, detection, given);

  const Reading& best = readings.front();
  detection.choices = ChoicesOf(best, encoding);
  // A delimiter of the upper half is a byte, no character of a page.
  if ((IsCodePage(encoding) || encoding == SourceEncoding::Utf8) &&
      HasHighDelimiterCode(detection.choices)) {
    detection.choices.encoding = SourceEncoding::Auto;
  }

  // The runner-up that reads the sample differently.
  const Reading* rival = nullptr;
  for (std::size_t i = 1; i < readings.size() && rival == nullptr; ++i) {
    if (readings[i].valid && !SameFields(readings[i], best)) rival = &readings[i];
  }
  double confidence = Confidence(best, periodicAlikeness);
  if (rival != nullptr && Compare(best, *rival) == 0 &&
      (rival->field != best.field || rival->line != best.line)) {
    detection.confidence = confidence * kTieConfidence;
    detection.summary = "No clear winner: " + ReadingText(best) + ", and " + ReadingText(*rival) +
                        ", read the source equally well.";
    return detection;
  }
  if (rival != nullptr && Compare(best, *rival) == 0) confidence *= kAlikeRivalConfidence;
  detection.found = true;
  detection.confidence = std::clamp(confidence, 0.0, 1.0);
  detection.sure = detection.confidence >= kSureConfidence;
  if (!detection.candidates.empty()) detection.candidates.front().confidence = detection.confidence;
  detection.summary = Summary(best);
  return detection;
}

Detection DetectChoices(const std::filesystem::path& source, FileSystem& fileSystem,
                        const DetectionGiven& given) {
  Detection detection;
  CheckedSource opened = OpenCheckedSource(fileSystem, source);
  if (!opened.refusal.empty()) {
    detection.summary = std::move(opened.refusal);
    return detection;
  }
  if (!opened.file) {
    detection.summary = PathText(source) + ": " + opened.error;
    return detection;
  }
  Sample sample = ReadSample(*opened.file, kDetectionSampleBytes);
  if (sample.error) {
    detection.summary = PathText(source) + ": " + *sample.error;
    return detection;
  }
  return DetectChoicesInSample(sample.bytes, sample.whole, given);
}

}  // namespace vorbel
