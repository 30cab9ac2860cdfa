// Detection over bytes already read, for the run's and the preview's hints.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vorbel/engine/preview.h"

namespace vorbel::detail {

// The choices that read `bytes` (the first bytes of a source; `whole` when
// they are all of it) best.
Detection DetectSample(std::string_view bytes, bool whole);

// The encoding a sample was written in, and how sure that is (0..1).
struct EncodingGuess {
  SourceEncoding encoding = SourceEncoding::Auto;
  double confidence = 1;
};

// The sample as the scanner would see it, and the encoding found: by its
// mark (Auto then reads it), by its pattern of zero bytes for UTF-16
// without a mark, UTF-8 when it is valid and holds more than ASCII, else
// the code page that fits it (GuessCodePage); Auto for ASCII. Only UTF-16
// is decoded: a code page has its delimiters where the bytes have them.
std::string DecodeSample(std::string_view bytes, EncodingGuess& guess);
// Windows-1252 unless Windows-1250, Windows-1251 or DOS 850 reads the
// sample's letters clearly better; Auto for a sample of ASCII.
EncodingGuess GuessCodePage(std::string_view bytes);

// A hint at the choice which would read the source, for a reading of
// `bytes` (its first bytes as the scanner sees them; `whole` when they are
// all of it) under `options` that leaves text after the last field
// delimiter of every line, or one field in every line: a SeparatedHint or
// a ChoiceProposal with the choices proposed, its text the window's
// wording. Nothing where no other choice reads it better.
std::optional<RunMessage> ChoiceHint(std::string_view bytes, bool whole,
                                     const ConversionOptions& options);

// `options` with the reading choices of `reading` (encoding, delimiters,
// fields per line, separated, quoted).
ConversionOptions WithReadingChoices(const ConversionOptions& options,
                                     const ConversionOptions& reading);

// A delimiter as a user finds it: the list's item, or its code.
std::string DelimiterText(DelimiterPair pair, bool line);

}  // namespace vorbel::detail
