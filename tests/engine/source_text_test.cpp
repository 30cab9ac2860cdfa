// The reading layer: byte order marks, UTF-16 to UTF-8, and the look at a
// source's first bytes for the window's removal texts.
#include "vorbel/engine/source_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <iconv.h>

#include <cerrno>
#endif

#include "scan/implementations.h"
#include "test_support.h"

namespace vorbel {
namespace {

using testing::MemoryInput;

// Adds no byte order mark, so callers put one in front where a case needs it. Units go out
// unchecked, lone surrogates included, which lets tests build broken text. U+00E9 gives E9 00 in
// little endian and 00 E9 in big endian.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : text) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

// Everything the text holds, read `size` bytes at a time.
std::string ReadText(SourceText& text, std::size_t size) {
  std::string all;
  std::string buffer(size, '\0');
  for (;;) {
    const IoResult got = text.Read(buffer.data(), size);
    EXPECT_TRUE(got.ok());
    all.append(buffer, 0, got.bytes);
    // A short read counts as the end, so this also holds Read to filling the buffer while text
    // remains. When the length is a multiple of `size`, one more read that gives 0 bytes ends the
    // loop.
    if (got.bytes < size) return all;
  }
}

TEST(SourceText, FindsTheFormatByTheMark) {
  struct Case {
    const char* name;
    SourceEncoding choice;
    std::string bytes;
    SourceFormat format;
    std::string text;
  };
  // The third value is the length of the skipped mark, and the second is true only where that mark
  // is the UTF-8 one. Of the last two, the fourth goes with bytes that are no UTF-8 and the fifth
  // with UTF-8 letters found without a mark. Rows that leave them out expect the defaults.
  const SourceFormat bytes{SourceEncoding::Bytes, false, 0};
  const SourceFormat le{SourceEncoding::Utf16Le, false, 2};
  const SourceFormat be{SourceEncoding::Utf16Be, false, 2};
  // Literals such as "\xFF\xFE" "a" are split because a hex escape takes in every hex digit after
  // it, and `a` is one. In the big-endian row with the other mark, FF FE reads as U+FFFE, which is
  // EF BF BE in UTF-8.
  const Case cases[] = {
      {"UTF-16LE", SourceEncoding::Auto, "\xFF\xFE" + Utf16(u"a\u00e9", false), le, "a\xC3\xA9"},
      {"UTF-16BE", SourceEncoding::Auto, "\xFE\xFF" + Utf16(u"a\u00e9", true), be, "a\xC3\xA9"},
      {"UTF-8 mark",
       SourceEncoding::Auto,
       "\xEF\xBB\xBFx;",
       {SourceEncoding::Bytes, true, 3},
       "x;"},
      {"half a UTF-8 mark is text, and no UTF-8",
       SourceEncoding::Auto,
       "\xEF\xBBx",
       {SourceEncoding::Bytes, false, 0, true, false},
       "\xEF\xBBx"},
      {"UTF-8 letters without a mark",
       SourceEncoding::Auto,
       "M\xC3\xBCller",
       {SourceEncoding::Bytes, false, 0, false, true},
       "M\xC3\xBCller"},
      {"UTF-8 chosen, its mark skipped",
       SourceEncoding::Utf8,
       "\xEF\xBB\xBFM\xC3\xBC",
       {SourceEncoding::Utf8, true, 3},
       "M\xC3\xBC"},
      {"UTF-8 chosen, no mark", SourceEncoding::Utf8, "ab", {SourceEncoding::Utf8, false, 0}, "ab"},
      {"a code page has no mark: its bytes are characters",
       SourceEncoding::Windows1252,
       "\xEF\xBB\xBF",
       {SourceEncoding::Windows1252, false, 0},
       "\xC3\xAF\xC2\xBB\xC2\xBF"},
      {"no mark", SourceEncoding::Auto, "ab;cd", bytes, "ab;cd"},
      {"shorter than a mark", SourceEncoding::Auto, "a", bytes, "a"},
      {"empty", SourceEncoding::Auto, "", bytes, ""},
      {"only a mark", SourceEncoding::Auto, "\xFF\xFE", le, ""},
      {"bytes keep the mark", SourceEncoding::Bytes,
       "\xFF\xFE"
       "a",
       bytes,
       "\xFF\xFE"
       "a"},
      {"UTF-16LE chosen, no mark",
       SourceEncoding::Utf16Le,
       Utf16(u"ab", false),
       {SourceEncoding::Utf16Le, false, 0},
       "ab"},
      {"UTF-16LE chosen, its mark skipped", SourceEncoding::Utf16Le,
       "\xFF\xFE" + Utf16(u"ab", false), le, "ab"},
      {"UTF-16BE chosen, the other order's mark is a character",
       SourceEncoding::Utf16Be,
       "\xFF\xFE" + Utf16(u"a", true),
       {SourceEncoding::Utf16Be, false, 0},
       "\xEF\xBF\xBE"
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedSource opened = OpenSourceText(std::make_unique<MemoryInput>(c.bytes), c.choice);
    // ASSERT rather than EXPECT, since the lines below dereference the pointer.
    ASSERT_TRUE(opened.text);
    EXPECT_EQ(opened.text->format(), c.format);
    // Reads of two bytes are shorter than the three-byte characters in the table, so a character
    // has to carry over from one read to the next: EF BF BE 61 arrives as EF BF, then BE 61.
    EXPECT_EQ(ReadText(*opened.text, 2), c.text);
    // Counts bytes of the file, not of the text, and includes the mark: the case with only a mark
    // has 2 here and an empty text.
    EXPECT_EQ(opened.text->fileBytes(), c.bytes.size());
    EXPECT_TRUE(opened.text->notices().empty());
  }
}

// Each boundary of the UTF-8 forms, and the last surrogates, alone and
// behind a run of ASCII long enough for the vector path to meet them.
TEST(SourceText, Utf16DecodesAtEveryBoundaryOfTheUtf8Forms) {
  struct Case {
    const char* name;
    std::u16string units;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"U+007F", u"\u007f", "\x7F"},
      {"U+0080", u"\u0080", "\xC2\x80"},
      {"U+07FF", u"\u07ff", "\xDF\xBF"},
      {"U+0800", u"\u0800", "\xE0\xA0\x80"},
      {"U+D7FF", u"\ud7ff", "\xED\x9F\xBF"},
      {"U+E000", u"\ue000", "\xEE\x80\x80"},
      {"U+FFFF", u"\uffff", "\xEF\xBF\xBF"},
      {"U+10000", {0xD800, 0xDC00}, "\xF0\x90\x80\x80"},
      {"U+10FFFF", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
      {"a lone low surrogate 0xDFFF", {0xDFFF}, "\xEF\xBF\xBD"},
      {"a lone high surrogate 0xDBFF",
       {0xDBFF, u'a'},
       "\xEF\xBF\xBD"
       "a"},
  };
  const std::u16string run(40, u'x');
  for (const Case& c : cases) {
    for (const bool bigEndian : {false, true}) {
      for (const bool behindRun : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (bigEndian ? " BE" : " LE") +
                     (behindRun ? " behind ASCII" : ""));
        // The closing semicolon shows that decoding goes on correctly after the character under
        // test, and keeps that character from being the last unit.
        const std::u16string units = (behindRun ? run : u"") + c.units + u";";
        const std::string mark = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        OpenedSource opened = OpenSourceText(
            std::make_unique<MemoryInput>(mark + Utf16(units, bigEndian)), SourceEncoding::Auto);
        ASSERT_TRUE(opened.text);
        const std::string ascii = behindRun ? std::string(run.size(), 'x') : "";
        EXPECT_EQ(ReadText(*opened.text, 100), ascii + c.utf8 + ";");
      }
    }
  }
}

// The split line count reads at offsets: past a UTF-8 mark, never in a
// UTF-16 text, whose offsets are not the file's.
TEST(SourceText, PositionedReadsSkipTheMark) {
  OpenedSource marked = OpenSourceText(std::make_unique<MemoryInput>("\xEF\xBB\xBF"
                                                                     "abcdef"),
                                       SourceEncoding::Auto);
  ASSERT_TRUE(marked.text->HasPositionedReads());
  // Size and offsets are those of the text: 9 bytes in the file less the 3 of the mark.
  EXPECT_EQ(marked.text->Size(), 6u);
  char got[4] = {};
  // Offset 2 of the text is offset 5 of the file, where `c` stands.
  EXPECT_EQ(marked.text->ReadAt(2, got, 3).bytes, 3u);
  EXPECT_EQ(std::string(got, 3), "cde");
  // The way back from text to file adds the mark again: 6 + 3.
  EXPECT_EQ(marked.text->FileBytesFor(6), 9u);

  OpenedSource wide = OpenSourceText(std::make_unique<MemoryInput>("\xFF\xFE"
                                                                   "a\0"),
                                     SourceEncoding::Auto);
  // A UTF-16 unit becomes one to three bytes of UTF-8, so the place of a text offset in the file
  // depends on everything before it.
  EXPECT_FALSE(wide.text->HasPositionedReads());
}

TEST(SourceText, NoticesTellWhatWasReplacedOrLeftOut) {
  // A lone low surrogate, a high one followed by a letter, one at the end,
  // and a last byte without its partner.
  std::string bytes = "\xFF\xFE" + Utf16(u"a", false);
  // The lengths are passed because these literals begin with a zero byte, which would otherwise
  // end the string at once. In little endian they are 0xDC00 and 0xD800.
  bytes += std::string("\x00\xDC", 2) + std::string("\x00\xD8", 2) + Utf16(u"b", false) +
           std::string("\x00\xD8", 2) + "x";
  OpenedSource opened = OpenSourceText(std::make_unique<MemoryInput>(bytes), SourceEncoding::Auto);
  EXPECT_EQ(ReadText(*opened.text, 100),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  // Checked after the text is read to its end, since the last high surrogate and the odd byte show
  // themselves only there. The odd byte adds no U+FFFD to the text and is not among the 3; it has
  // its own notice, after the count.
  EXPECT_EQ(opened.text->notices(),
            (std::vector<std::string>{"3 unpaired UTF-16 code units were replaced by U+FFFD.",
                                      std::string(kOddUtf16Byte)}));
  // A count of one takes the singular, and without an odd byte there is no second notice.
  EXPECT_EQ(DecodingNotices(1, false),
            std::vector<std::string>{"1 unpaired UTF-16 code unit was replaced by U+FFFD."});
}

// Random UTF-16 with long ASCII runs (the vector paths), two- and
// three-byte characters, surrogate pairs, lone surrogates and odd lengths.
std::string RandomUtf16(std::mt19937& rng, bool bigEndian) {
  // Gives 0 to n - 1; `n` must not be 0, as the unsigned subtraction would wrap.
  const auto below = [&](unsigned n) {
    return std::uniform_int_distribution<unsigned>(0, n - 1)(rng);
  };
  std::u16string units;
  // About one text in three has at least 40000 units, or 80000 bytes; the others aim at 0 to 399,
  // so empty input occurs too. The last append may go past the size.
  const std::size_t size = below(3) == 0 ? 40000 : below(400);
  while (units.size() < size) {
    switch (below(8)) {
      case 0:
      case 1:
      case 2:
        units.append(below(100), static_cast<char16_t>(0x20 + below(0x5F)));
        break;
      case 3:
        units += static_cast<char16_t>(0x80 + below(0x780));
        break;
      case 4:
        units += static_cast<char16_t>(0x800 + below(0xD000));  // up to U+D7FF
        break;
      case 5:
        units += static_cast<char16_t>(0xE000 + below(0x2000));
        break;
      case 6:
        units += static_cast<char16_t>(0xD800 + below(0x400));
        units += static_cast<char16_t>(0xDC00 + below(0x400));
        break;
      default:
        // Two of these in a row can form a valid pair by chance. That does no harm, because the
        // expected text is decoded from the same bytes.
        units += static_cast<char16_t>(0xD800 + below(0x800));  // lone, either half
        break;
    }
  }
  std::string bytes = Utf16(units, bigEndian);
  if (below(4) == 0) bytes += static_cast<char>(below(256));
  return bytes;
}

struct Decoded {
  std::string text;
  std::uint64_t replaced = 0;
  bool oddByte = false;
};

// Pieces are 1 to 301 bytes long, so their ends fall inside units and between the halves of pairs.
// One decoder sees them all, since it has to remember what a piece left unfinished.
Decoded DecodeInPieces(const std::string& bytes, bool bigEndian, std::mt19937& rng,
                       const detail::TextKernels& kernels = detail::ChosenTextKernels()) {
  Utf16Decoder decoder(bigEndian, kernels);
  Decoded decoded;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t piece =
        std::min(bytes.size() - at,
                 std::size_t{1} + std::uniform_int_distribution<std::size_t>(0, 300)(rng));
    // The buffer is made for the most a piece can give, then cut to what Convert wrote.
    std::string out(Utf16Decoder::MaxOutput(piece), '\0');
    out.resize(decoder.Convert(reinterpret_cast<const unsigned char*>(bytes.data() + at), piece,
                               out.data()));
    decoded.text += out;
    at += piece;
  }
  char tail[3];
  // Only Finish tells the decoder that no more bytes come, so a high surrogate still waiting is
  // settled here; U+FFFD takes the 3 bytes of `tail`. The count and the odd byte are read after it
  // for the same reason.
  decoded.text.append(tail, decoder.Finish(tail));
  decoded.replaced = decoder.replaced();
  decoded.oddByte = decoder.oddByte();
  return decoded;
}

#ifndef _WIN32
// glibc's converter, with each unit it refuses (a lone surrogate) taken as
// U+FFFD, as the decoder does.
Decoded DecodeWithIconv(const std::string& bytes, bool bigEndian) {
  // With the byte order in the name, iconv treats a leading U+FEFF as a character and not as a
  // mark.
  iconv_t cd = iconv_open("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  Decoded decoded;
  std::string in = bytes;
  char* inAt = in.data();
  std::size_t inLeft = in.size();
  // Two bytes of input give at most three of output, so twice the input is always enough and iconv
  // never stops for lack of room.
  std::string out(in.size() * 2 + 16, '\0');
  char* outAt = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    // On an error iconv leaves the pointers at the unit it refused, with all before it converted,
    // so the loop can put in the replacement and go on from there.
    if (iconv(cd, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1)) break;
    // EINVAL means input that ends too early. One byte left is half a unit; with 3 left, a high
    // surrogate and an odd byte, the surrogate is replaced first and the next round comes here.
    if (errno == EINVAL && inLeft == 1) {
      decoded.oddByte = true;
      break;
    }
    EXPECT_TRUE(errno == EILSEQ || errno == EINVAL);  // EINVAL: a high surrogate at the end
    const std::string_view replacement = "\xEF\xBF\xBD";
    std::memcpy(outAt, replacement.data(), replacement.size());
    outAt += 3;
    outLeft -= 3;
    // Steps over the refused unit alone, so the one after it is decoded in its own right.
    inAt += 2;
    inLeft -= 2;
    ++decoded.replaced;
  }
  iconv_close(cd);
  decoded.text.assign(out.data(), static_cast<std::size_t>(outAt - out.data()));
  return decoded;
}

// Every kernel set this processor runs, not only the one the process picks.
TEST(Utf16Decoder, AgreesWithIconvOnRandomText) {
  for (const detail::ScanImplementation& implementation : detail::ScanImplementations()) {
    // Running a kernel set the processor lacks would end the process on an illegal instruction.
    if (!implementation.supported()) continue;
    SCOPED_TRACE(implementation.name);
    // Seeded anew for each set, so all of them meet the same texts and the same cuts.
    std::mt19937 rng(1811);
    for (int i = 0; i < 300; ++i) {
      const bool bigEndian = i % 2 == 1;
      const std::string bytes = RandomUtf16(rng, bigEndian);
      const Decoded want = DecodeWithIconv(bytes, bigEndian);
      const Decoded got = DecodeInPieces(bytes, bigEndian, rng, *implementation.text);
      ASSERT_EQ(got.text, want.text) << "case " << i;
      ASSERT_EQ(got.replaced, want.replaced) << "case " << i;
      ASSERT_EQ(got.oddByte, want.oddByte) << "case " << i;
    }
  }
}
#endif

// The text read through SourceText in reads of any size is the decoder's
// output of the whole, across the layer's own pieces of the file.
TEST(SourceText, ReadsOfAnySizeGiveTheSameText) {
  std::mt19937 rng(7);
  std::string bytes;
  while (bytes.size() < (std::size_t{300} << 10)) bytes += RandomUtf16(rng, false);
  // An even length leaves no odd byte at the end. Odd bytes inside, from joining the texts, only
  // shift the units after them, and the expected text is decoded from the same shifted bytes.
  if (bytes.size() % 2 == 1) bytes.pop_back();
  const Decoded whole = DecodeInPieces(bytes, false, rng);
  // 4093 is odd, so reads end at changing places inside characters. The text stays under 1 MiB, so
  // the largest size takes it in one read.
  for (const std::size_t size : {std::size_t{1} << 16, std::size_t{4093}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    OpenedSource opened =
        OpenSourceText(std::make_unique<MemoryInput>("\xFF\xFE" + bytes), SourceEncoding::Auto);
    EXPECT_EQ(ReadText(*opened.text, size), whole.text);
    EXPECT_EQ(opened.text->fileBytes(), bytes.size() + 2);
  }
}

TEST(SourceText, LooksLikeUtf8) {
  struct Case {
    std::string bytes;
    bool utf8;
  };
  // Plain ASCII is false because it fits nearly every encoding and proves nothing; a true answer
  // needs at least one valid longer character. The rejected forms would decode to values UTF-8
  // forbids: C0 AF to U+002F in two bytes, ED A0 80 to U+D800, F4 90 80 80 to U+110000.
  const Case cases[] = {
      {"plain ASCII", false},
      {"M\xC3\xBCnchen", true},
      {"M\xFCnchen", false},  // the local code page's u umlaut
      {"\xE2\x82\xAC and \xF0\x9F\x98\x80", true},
      {"cut at the end \xE2\x82", true},  // the sample ends inside a character
      {"\xC0\xAF", false},                // an overlong slash
      {"\xED\xA0\x80", false},            // a surrogate
      {"\xF4\x90\x80\x80", false},        // past U+10FFFF
      {"\xC3 x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeUtf8(c.bytes), c.utf8) << c.bytes;
}

// A source that hands out a few bytes a read, tells no size, and may fail
// once a given number of bytes is out.
class TricklingInput final : public InputFile {
 public:
  TricklingInput(std::string bytes, std::size_t failAt)
      : bytes_(std::move(bytes)), failAt_(failAt) {}
  IoResult Read(char* buffer, std::size_t size) override {
    // Tested before the subtraction below, which therefore cannot wrap. With `failAt` 30 the reads
    // give 7, 7, 7, 7 and 2 bytes, and the next one fails.
    if (at_ >= failAt_) return {0, "read failed"};
    const std::size_t n = std::min({size, std::size_t{7}, bytes_.size() - at_, failAt_ - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    // At the end of the bytes this is 0 without an error, which is how a reader tells the end from
    // a failure.
    return {n, std::nullopt};
  }
  bool HasPositionedReads() const override { return false; }
  IoResult ReadAt(std::uint64_t, char*, std::size_t) override { return {0, "no"}; }
  // Without a size, ReadSample can learn that the file is over only from a read.
  std::optional<std::uint64_t> Size() const override { return std::nullopt; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
  std::size_t failAt_;
};

// Short reads do not end a sample; the end of the file and a failure do.
TEST(ReadSample, ReadsOnToTheSizeOrTheEnd) {
  const std::string text(100, 'x');
  constexpr std::size_t kNever = std::size_t{1} << 30;
  const struct {
    const char* name;
    // `size` is what the sample asks for and `bytes` what it must hold. `whole` is true only when
    // the end of the file was reached, so a failure leaves it false: what follows is unknown.
    std::size_t size;
    std::size_t failAt;
    std::size_t bytes;
    bool whole;
    bool error;
  } cases[] = {
      {"a sample shorter than the file", 64, kNever, 64, false, false},
      {"the file ends first", 200, kNever, 100, true, false},
      {"a failure keeps what came before", 64, 30, 30, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TricklingInput input(text, c.failAt);
    const Sample sample = ReadSample(input, c.size);
    EXPECT_EQ(sample.bytes, text.substr(0, c.bytes));
    EXPECT_EQ(sample.whole, c.whole);
    EXPECT_EQ(sample.error.has_value(), c.error);
  }
  MemoryInput sized(text);
  EXPECT_TRUE(ReadSample(sized, 100).whole);  // told by the size, without a read past the end
}

}  // namespace
}  // namespace vorbel
