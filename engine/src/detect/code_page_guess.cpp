// Which code page a sample that is no UTF-8 was written in. Each page reads
// every byte as some character, so the test is which reading makes words:
// letters beside letters of their own script, box drawing beside box
// drawing, and no letter of the upper half in a run of three or more unless
// the script is one whose words are made of nothing else (Cyrillic). The
// ANSI page of the West is the answer unless another one reads clearly
// better.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "../detection_sample.h"
#include "vorbel/engine/source_text.h"

namespace vorbel::detail {
namespace {

enum class Kind : std::uint8_t { Other, Latin, Cyrillic, Box, Undefined };

// The character a byte stands for in a page, as a code point.
std::uint32_t PointOf(unsigned char byte, SourceEncoding page) {
  const std::string text =
      Utf8FromCodePage(std::string_view(reinterpret_cast<char*>(&byte), 1), page);
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::uint32_t point = 0;
  if (text.size() == 2) {
    point = ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
  } else if (text.size() == 3) {
    point = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  }
  return point;
}

// The kind of the character a byte stands for in a page.
Kind KindOf(unsigned char byte, SourceEncoding page) {
  if (byte < 0x80) {
    const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    return letter ? Kind::Latin : Kind::Other;
  }
  const std::uint32_t point = PointOf(byte, page);
  if (point == 0xFFFD || (point >= 0x80 && point < 0xA0)) return Kind::Undefined;
  if ((point >= 0xC0 && point <= 0x24F && point != 0xD7 && point != 0xF7) || point == 0xAA ||
      point == 0xBA || point == 0xB5) {
    return Kind::Latin;
  }
  if (point >= 0x400 && point <= 0x4FF) return Kind::Cyrillic;
  if (point >= 0x2500 && point <= 0x25FF) return Kind::Box;
  return Kind::Other;
}

// A capital of the upper half: Latin-1's and Latin Extended-A's, whose
// pairs put the capital first (on an odd point from U+0139 to U+0148 and
// from U+0179 on).
bool IsCapital(unsigned char byte, SourceEncoding page) {
  const std::uint32_t point = PointOf(byte, page);
  if (point >= 0xC0 && point <= 0xDE) return point != 0xD7;
  if (point == 0x178) return true;
  if ((point >= 0x139 && point <= 0x148) || (point >= 0x179 && point <= 0x17E)) {
    return point % 2 == 1;
  }
  return point >= 0x100 && point <= 0x177 && point % 2 == 0;
}

struct PageKinds {
  Kind kinds[256];
  bool capital[256];
  explicit PageKinds(SourceEncoding page) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      kinds[byte] = KindOf(static_cast<unsigned char>(byte), page);
      capital[byte] = byte >= 0x80 && IsCapital(static_cast<unsigned char>(byte), page);
    }
  }
};

// How well `page` reads the upper half of `bytes`: one point for each byte
// whose character fits its neighbours, one off for each that cannot be.
long Score(std::string_view bytes, SourceEncoding page) {
  const PageKinds table(page);
  const auto kind = [&](std::size_t i) {
    return table.kinds[static_cast<unsigned char>(bytes[i])];
  };
  const auto high = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]) >= 0x80; };
  long score = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!high(i)) continue;
    const Kind self = kind(i);
    const Kind before = i > 0 ? kind(i - 1) : Kind::Other;
    const Kind after = i + 1 < bytes.size() ? kind(i + 1) : Kind::Other;
    switch (self) {
      case Kind::Undefined:
        score -= 2;
        break;
      case Kind::Latin:
      case Kind::Cyrillic: {
        // Latin of the upper half comes one or two at a time between ASCII
        // letters; a Cyrillic word is all upper half.
        std::size_t from = i;
        std::size_t to = i + 1;
        while (from > 0 && high(from - 1) && kind(from - 1) == self) --from;
        while (to < bytes.size() && high(to) && kind(to) == self) ++to;
        const bool longRun = to - from >= 3;
        const auto previous = i > 0 ? static_cast<unsigned char>(bytes[i - 1]) : 0;
        if (self == Kind::Latin && table.capital[static_cast<unsigned char>(bytes[i])] &&
            previous >= 'a' && previous <= 'z') {
          score -= 1;  // a capital inside a word of small letters
        } else if (before == self || after == self) {
          score += (self == Kind::Latin && longRun) ? -1 : 1;
        } else if (before == Kind::Latin || before == Kind::Cyrillic || after == Kind::Latin ||
                   after == Kind::Cyrillic) {
          score -= 1;  // a letter of one script inside a word of the other
        }
        break;
      }
      case Kind::Box:
        if (before == Kind::Box || after == Kind::Box) score += 1;
        break;
      case Kind::Other:
        // A symbol glued to a word is a letter of some other page.
        if (before == Kind::Latin || after == Kind::Latin) score -= 1;
        break;
    }
  }
  return score;
}

}  // namespace

EncodingGuess GuessCodePage(std::string_view bytes) {
  std::size_t highBytes = 0;
  for (const char c : bytes) highBytes += static_cast<unsigned char>(c) >= 0x80 ? 1 : 0;
  if (highBytes == 0) return {SourceEncoding::Auto, 1.0};
  const SourceEncoding others[] = {SourceEncoding::Windows1250, SourceEncoding::Windows1251,
                                   SourceEncoding::Cp850};
  const long western = Score(bytes, SourceEncoding::Windows1252);
  EncodingGuess guess{SourceEncoding::Windows1252, 0};
  long best = western;
  long second = -static_cast<long>(2 * highBytes);
  for (const SourceEncoding page : others) {
    const long score = Score(bytes, page);
    // Clear: ahead of the western reading by a tenth of the bytes in
    // question, and by two at the least.
    const long margin = std::max<long>(2, static_cast<long>(highBytes / 10));
    if (score > best && score >= western + margin) {
      second = std::max(second, best);
      best = score;
      guess.encoding = page;
    } else {
      second = std::max(second, score);
    }
  }
  // Sure by how well the page reads the bytes in question, and by its lead
  // over the next reading (none where another page reads them alike).
  const auto share = [&](long points) {
    return std::clamp(static_cast<double>(points) / static_cast<double>(highBytes), 0.0, 1.0);
  };
  guess.confidence = 0.5 + share(best) / 4 + share(best - second) / 4;
  return guess;
}

}  // namespace vorbel::detail
