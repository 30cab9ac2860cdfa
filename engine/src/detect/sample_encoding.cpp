// The sample as the scanner would see it: the first step of detection, the
// only one that looks at how the text is encoded.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "../detection_sample.h"
#include "vorbel/engine/source_text.h"

namespace vorbel::detail {

std::string DecodeSample(std::string_view bytes, EncodingGuess& guess) {
  const auto u = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  guess = {};
  SourceEncoding& encoding = guess.encoding;
  bool big = false;
  std::size_t from = 0;
  if (bytes.size() >= 2 && u(0) == 0xFF && u(1) == 0xFE) {
    from = 2;
  } else if (bytes.size() >= 2 && u(0) == 0xFE && u(1) == 0xFF) {
    from = 2;
    big = true;
  } else if (bytes.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
    return std::string(bytes.substr(3));
  } else {
    // Without a mark, text of ASCII delimiters in UTF-16 has a zero in
    // every other byte and rarely one in the bytes between.
    std::size_t evenZeros = 0;
    std::size_t oddZeros = 0;
    const std::size_t pairs = bytes.size() / 2;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      evenZeros += u(i) == 0 ? 1 : 0;
      oddZeros += u(i + 1) == 0 ? 1 : 0;
    }
    if (pairs >= 4 && oddZeros * 10 >= pairs * 3 && evenZeros * 20 <= pairs) {
      encoding = SourceEncoding::Utf16Le;
    } else if (pairs >= 4 && evenZeros * 10 >= pairs * 3 && oddZeros * 20 <= pairs) {
      encoding = SourceEncoding::Utf16Be;
      big = true;
    } else {
      const Utf8Look look = LookAtUtf8(bytes);
      if (look.valid) {
        encoding = look.wide ? SourceEncoding::Utf8 : SourceEncoding::Auto;
      } else {
        guess = GuessCodePage(bytes);
      }
      return std::string(bytes);
    }
    // The share of units that fit the pattern.
    guess.confidence = std::clamp(
        static_cast<double>(std::max(oddZeros, evenZeros)) / static_cast<double>(pairs) + 0.3, 0.5,
        1.0);
  }
  // UTF-16 to the UTF-8 a run converts it to, by the run's own decoder.
  Utf16Decoder decoder(big);
  const auto* units = reinterpret_cast<const unsigned char*>(bytes.data()) + from;
  std::string out(Utf16Decoder::MaxOutput(bytes.size() - from) + 4, '\0');
  std::size_t size = decoder.Convert(units, bytes.size() - from, out.data());
  size += decoder.Finish(out.data() + size);
  out.resize(size);
  return out;
}

}  // namespace vorbel::detail
