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
  guess = {};
  SourceEncoding utf16 = SourceEncoding::Bytes;
  std::size_t from = 0;
  if (const ByteOrderMark* mark = FindByteOrderMark(bytes)) {
    if (mark->encoding == SourceEncoding::Utf8) {
      return std::string(bytes.substr(mark->bytes.size()));
    }
    // Read by Auto: the encoding guessed stays Auto, sure of itself.
    utf16 = mark->encoding;
    from = mark->bytes.size();
  } else {
    const Utf16Look look = LookForUtf16(bytes);
    if (look.encoding == SourceEncoding::Bytes) {
      const Utf8Look utf8 = LookAtUtf8(bytes);
      if (utf8.valid) {
        guess.encoding = utf8.wide ? SourceEncoding::Utf8 : SourceEncoding::Auto;
      } else {
        guess = GuessCodePage(bytes);
      }
      return std::string(bytes);
    }
    utf16 = look.encoding;
    guess.encoding = look.encoding;
    guess.confidence = std::clamp(look.share + 0.3, 0.5, 1.0);
  }
  // UTF-16 to the UTF-8 a run converts it to, by the run's own decoder.
  Utf16Decoder decoder(utf16 == SourceEncoding::Utf16Be);
  const auto* units = reinterpret_cast<const unsigned char*>(bytes.data()) + from;
  std::string out(Utf16Decoder::MaxOutput(bytes.size() - from) + 4, '\0');
  std::size_t size = decoder.Convert(units, bytes.size() - from, out.data());
  size += decoder.Finish(out.data() + size);
  out.resize(size);
  return out;
}

}  // namespace vorbel::detail
