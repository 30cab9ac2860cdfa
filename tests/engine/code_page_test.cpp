// Sources in a code page or declared UTF-8: the tables against the system's
// iconv, the decoders in pieces, and the names the command line takes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scan/implementations.h"
#include "test_support.h"
#include "vorbel/engine/source_text.h"

#if defined(__GLIBC__)
#include <iconv.h>
#endif

namespace vorbel {
namespace {

using testing::MemoryInput;

// The UTF-8 form of U+FFFD, three bytes long. The tests expect one for each byte a page leaves
// undefined and one for each faulty piece of UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Pairs the decoder's encoding with the name iconv_open takes for the same page. The name also
// labels failures, so it is used where glibc's iconv is absent too.
struct Page {
  SourceEncoding encoding;
  const char* iconvName;
};
// Both CodePages tests walk this table. A new page that leaves bytes undefined also needs its
// count in `holes` below, which is 0 for pages not named there.
constexpr Page kPages[] = {
    {SourceEncoding::Windows1252, "CP1252"},     {SourceEncoding::Windows1250, "CP1250"},
    {SourceEncoding::Windows1251, "CP1251"},     {SourceEncoding::Iso8859_1, "ISO-8859-1"},
    {SourceEncoding::Iso8859_15, "ISO-8859-15"}, {SourceEncoding::Cp850, "IBM850"},
    {SourceEncoding::Cp437, "IBM437"},
};

// Sizes the output for the worst case, then cuts it to the length Convert returns. The caller owns
// the decoder, so replaced() adds up over several calls with the same one.
std::string Decode(CodePageDecoder& decoder, std::string_view bytes) {
  std::string out(CodePageDecoder::MaxOutput(bytes.size()), '\0');
  out.resize(decoder.Convert(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             out.data()));
  return out;
}

#if defined(__GLIBC__)
// Each byte alone through glibc's converter: its character, or nullopt for
// a byte the page leaves undefined.
std::optional<std::string> IconvByte(const char* page, unsigned char byte) {
  // iconv_open takes the target encoding first and the source second.
  iconv_t cd = iconv_open("UTF-8", page);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << page;
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* inAt = in;
  char* outAt = out;
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof out;
  // iconv moves outAt past what it wrote and returns no length, so the length comes from the
  // pointers. Byte 0x80 of CP1252 becomes E2 82 AC, which leaves outAt at out + 3.
  const std::size_t done = iconv(cd, &inAt, &inLeft, &outAt, &outLeft);
  iconv_close(cd);
  // An undefined byte makes iconv fail with -1. Any other failure also ends up as nullopt here,
  // and then shows in the test as a mismatch with a byte the table does define.
  if (done == static_cast<std::size_t>(-1)) return std::nullopt;
  return std::string(out, static_cast<std::size_t>(outAt - out));
}

TEST(CodePages, EveryByteOfEveryPageIsIconvs) {
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.iconvName);
    int undefined = 0;
    // The counter is wider than a byte on purpose: an unsigned char would wrap from 255 to 0 and
    // never reach 256.
    for (unsigned byte = 0; byte < 256; ++byte) {
      // A new decoder for each byte, so that replaced() is 0 or 1 and speaks of this byte alone.
      CodePageDecoder decoder(page.encoding);
      const std::string got = Decode(decoder, std::string(1, static_cast<char>(byte)));
      const std::optional<std::string> want =
          IconvByte(page.iconvName, static_cast<unsigned char>(byte));
      if (want) {
        EXPECT_EQ(got, *want) << "byte " << byte;
        EXPECT_EQ(decoder.replaced(), 0u) << "byte " << byte;
      } else {
        ++undefined;
        EXPECT_EQ(got, kReplacement) << "byte " << byte;
        EXPECT_EQ(decoder.replaced(), 1u) << "byte " << byte;
      }
    }
    // The pages that have holes: 1252 five, 1250 five, 1251 one.
    const int holes = page.encoding == SourceEncoding::Windows1252   ? 5
                      : page.encoding == SourceEncoding::Windows1250 ? 5
                      : page.encoding == SourceEncoding::Windows1251 ? 1
                                                                     : 0;
    // Checks the number of holes without relying on iconv: a byte that the table and iconv both
    // wrongly left undefined would pass the comparison above, but not this count.
    EXPECT_EQ(undefined, holes);
  }
}
#endif

// Long runs of ASCII (the vector paths, cut anywhere by the pieces) between
// bytes of the upper half give what the bytes one by one give.
TEST(CodePages, PiecesAndRunsGiveWhatSingleBytesGive) {
  // The seed is fixed so that a failure repeats. Another standard library may draw other numbers
  // from it, which does no harm, as the expected text is computed from the same bytes.
  std::mt19937 rng(27);
  // Draws from 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest unsigned value.
  const auto below = [&](unsigned n) {
    return std::uniform_int_distribution<unsigned>(0, n - 1)(rng);
  };
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.iconvName);
    std::string bytes;
    while (bytes.size() < 20000) {
      if (below(3) == 0) {
        bytes += static_cast<char>(0x80 + below(128));
      } else {
        // A run of 0 to 89 copies of one printable character, from 0x20 to 0x7E (0x20 + 0x5E). An
        // empty run lets two upper-half bytes stand side by side.
        bytes.append(below(90), static_cast<char>(0x20 + below(0x5F)));
      }
    }
    std::string want;
    std::uint64_t wantReplaced = 0;
    for (const char byte : bytes) {
      CodePageDecoder one(page.encoding);
      want += Decode(one, std::string_view(&byte, 1));
      // Each byte has its own decoder here, so the counts are summed by hand. Below, one decoder
      // sees all pieces and keeps the total itself.
      wantReplaced += one.replaced();
    }
    for (const detail::ScanImplementation& implementation : detail::ScanImplementations()) {
      if (!implementation.supported()) continue;
      SCOPED_TRACE(implementation.name);
      CodePageDecoder decoder(page.encoding, *implementation.text);
      std::string got;
      for (std::size_t at = 0; at < bytes.size();) {
        // From 1 to 700 bytes, but no more than are left. The 1 added to the draw makes sure the
        // loop moves on.
        const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1 + below(700));
        got += Decode(decoder, std::string_view(bytes).substr(at, piece));
        at += piece;
      }
      EXPECT_EQ(got, want);
      EXPECT_EQ(decoder.replaced(), wantReplaced);
    }
  }
}

// One decoder sees all the pieces, so a sequence cut between two of them must be carried over
// inside it. `piece` must not be 0, or the loop would never advance; `replaced` is overwritten,
// not added to.
std::string Utf8InPieces(std::string_view bytes, std::size_t piece, std::uint64_t& replaced,
                         const detail::TextKernels& kernels = detail::ChosenTextKernels()) {
  Utf8Decoder decoder(kernels);
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::string_view part = bytes.substr(at, piece);
    std::string out(Utf8Decoder::MaxOutput(part.size()), '\0');
    out.resize(decoder.Convert(reinterpret_cast<const unsigned char*>(part.data()), part.size(),
                               out.data()));
    text += out;
  }
  // Room for the one U+FFFD that Finish may write for a sequence still open at the end. With
  // "ab\xE2\x82" the pieces give "ab" and Finish adds the three bytes.
  char tail[3];
  text.append(tail, decoder.Finish(tail));
  // Read after Finish, which can add one more replacement to the count.
  replaced = decoder.replaced();
  return text;
}

// Each way a sequence fails, whole and cut into pieces of every size.
TEST(Utf8Decoder, ReplacesWhatIsNoUtf8AsTheWhatwgDecoderDoes) {
  const std::string r(kReplacement);
  // A valid start that breaks off becomes one U+FFFD: E2 82 before "x" counts 1. A byte that
  // cannot continue its lead is judged anew: A0 may not follow ED, so ED, A0 and 80 count 3.
  const struct {
    std::string bytes;
    std::string text;
    std::uint64_t replaced;
  } cases[] = {
      {"M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80", "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80",
       0},
      {"M\xFCller", "M" + r + "ller", 1},           // a code page's letter
      {"\xC0\xAF", r + r, 2},                       // an overlong slash: no lead, then a stray
      {"\xED\xA0\x80", r + r + r, 3},               // a surrogate
      {"\xE2\x82x", r + "x", 1},                    // cut short by an ASCII byte
      {"\xF4\x90\x80\x80", r + r + r + r, 4},       // past U+10FFFF
      {"ab\xE2\x82", "ab" + r, 1},                  // cut short by the end
      {"\xE2\xE2\x82\xAC", r + "\xE2\x82\xAC", 1},  // a lead breaks another
  };
  for (const auto& c : cases) {
    // Size 1 cuts between all bytes, and the last size passes the case whole. An empty case would
    // run no check at all.
    for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
      SCOPED_TRACE(::testing::PrintToString(c.bytes) + " in pieces of " + std::to_string(piece));
      std::uint64_t replaced = 0;
      EXPECT_EQ(Utf8InPieces(c.bytes, piece, replaced), c.text);
      EXPECT_EQ(replaced, c.replaced);
    }
  }
}

// Long runs of ASCII between sequences good and bad, through each kernel
// set in pieces that cut the vectors anywhere, give what the bytes one by
// one give (where no vector is ever full).
TEST(Utf8Decoder, EveryKernelSetGivesWhatSingleBytesGive) {
  std::mt19937 rng(31);
  const auto below = [&](unsigned n) {
    return std::uniform_int_distribution<unsigned>(0, n - 1)(rng);
  };
  // Three valid sequences, then three faulty ones. None starts with a continuation byte, so the
  // open E2 82 is never completed by what follows it.
  const std::string_view sequences[] = {"\xC3\xBC", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                        "\xFF",     "\xE2\x82",     "\xED\xA0\x80"};
  std::string bytes;
  while (bytes.size() < 20000) {
    if (below(3) == 0) {
      bytes += sequences[below(std::size(sequences))];
    } else {
      bytes.append(below(90), static_cast<char>(0x20 + below(0x5F)));
    }
  }
  std::uint64_t wantReplaced = 0;
  const std::string want = Utf8InPieces(bytes, 1, wantReplaced);
  for (const detail::ScanImplementation& implementation : detail::ScanImplementations()) {
    if (!implementation.supported()) continue;
    // No size is a multiple of 8, so the piece boundaries keep shifting against the blocks a
    // vector reads.
    for (const std::size_t piece : {std::size_t{7}, std::size_t{100}, std::size_t{4093}}) {
      SCOPED_TRACE(std::string(implementation.name) + ", pieces of " + std::to_string(piece));
      std::uint64_t replaced = 0;
      EXPECT_EQ(Utf8InPieces(bytes, piece, replaced, *implementation.text), want);
      EXPECT_EQ(replaced, wantReplaced);
    }
  }
}

TEST(SourceText, CodePagesAndUtf8SayWhatTheyReplaced) {
  // The cases cover the plural and the singular wording, and a page with nothing to report. In the
  // last, the byte order mark is missing from the text and brings no notice of its own.
  const struct {
    SourceEncoding encoding;
    std::string bytes;
    std::string text;
    std::vector<std::string> notices;
  } cases[] = {
      {SourceEncoding::Windows1252,
       "\x80 \x81\x8D",
       "\xE2\x82\xAC \xEF\xBF\xBD\xEF\xBF\xBD",
       {"2 bytes that Windows-1252 leaves undefined were replaced by U+FFFD."}},
      {SourceEncoding::Windows1251,
       "\xCC\x98",
       "\xD0\x9C\xEF\xBF\xBD",
       {"1 byte that Windows-1251 leaves undefined was replaced by U+FFFD."}},
      {SourceEncoding::Cp850, "\x81\xC9", "\xC3\xBC\xE2\x95\x94", {}},
      {SourceEncoding::Utf8,
       "\xEF\xBB\xBF"
       "a\xFF",
       "a\xEF\xBF\xBD",
       {"1 sequence that is not UTF-8 was replaced by U+FFFD."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(EncodingTitle(c.encoding));
    OpenedSource opened = OpenSourceText(std::make_unique<MemoryInput>(c.bytes), c.encoding);
    ASSERT_TRUE(opened.text);
    // One read must fetch the whole text, so the buffer has to be longer than every expected text;
    // the longest here is 10 bytes.
    std::string text(64, '\0');
    text.resize(opened.text->Read(text.data(), text.size()).bytes);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(opened.text->notices(), c.notices);
    EXPECT_TRUE(opened.text->format().marksCsv());
    // Counts bytes of the file, not of the text: the UTF-8 case has 5 in the file, its mark
    // included, and 4 in the text.
    EXPECT_EQ(opened.text->fileBytes(), c.bytes.size());
  }
}

// Read through SourceText in reads of any size, a code page's text and
// UTF-8 with faults in it are what one decoding of the whole gives, across
// the layer's pieces of the file and the reads' ends.
TEST(SourceText, ReadsOfAnySizeGiveTheTextOfTheWhole) {
  std::mt19937 rng(2027);
  const auto below = [&](unsigned n) {
    return std::uniform_int_distribution<unsigned>(0, n - 1)(rng);
  };
  std::string bytes;
  while (bytes.size() < (std::size_t{300} << 10)) {
    if (below(4) == 0) {
      bytes += static_cast<char>(0x80 + below(128));
    } else {
      bytes.append(below(60), static_cast<char>(0x20 + below(0x5F)));
    }
  }
  for (const SourceEncoding encoding : {SourceEncoding::Windows1252, SourceEncoding::Utf8}) {
    // The buffer serves both decoders, so this bound must also cover the code page's text, where a
    // single byte such as 0x80 grows to three.
    std::string whole(Utf8Decoder::MaxOutput(bytes.size()), '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    if (encoding == SourceEncoding::Utf8) {
      Utf8Decoder decoder;
      std::size_t size = decoder.Convert(in, bytes.size(), whole.data());
      size += decoder.Finish(whole.data() + size);
      whole.resize(size);
    } else {
      CodePageDecoder decoder(encoding);
      whole.resize(decoder.Convert(in, bytes.size(), whole.data()));
    }
    // The text is longer than 64 KiB, so that size still takes several reads. At three bytes for
    // each source byte it stays under 1 MiB, so the last size gets it all in one short read.
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{4093},
                                   std::size_t{1} << 16, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(EncodingTitle(encoding)) + ", reads of " + std::to_string(size));
      OpenedSource opened = OpenSourceText(std::make_unique<MemoryInput>(bytes), encoding);
      std::string text;
      std::string buffer(size, '\0');
      for (;;) {
        const IoResult got = opened.text->Read(buffer.data(), size);
        ASSERT_TRUE(got.ok());
        text.append(buffer, 0, got.bytes);
        // A read shorter than asked means the end, so Read has to fill the buffer while text
        // remains. If the text is an exact multiple of the size, a last read of 0 bytes ends the
        // loop.
        if (got.bytes < size) break;
      }
      // Compared inside EXPECT_TRUE so that a failure does not print two texts of some 300 KB.
      EXPECT_TRUE(text == whole) << "the text differs";
      EXPECT_EQ(opened.text->fileBytes(), bytes.size());
    }
  }
}

TEST(EncodingNames, TakeEveryCaseAndTheUsualAliases) {
  // nullopt stands for a name that is refused. "windows-125" shows that the mere beginning of a
  // known name is not enough.
  const struct {
    const char* name;
    std::optional<SourceEncoding> encoding;
  } cases[] = {
      {"auto", SourceEncoding::Auto},
      {"UTF-8", SourceEncoding::Utf8},
      {"utf8", SourceEncoding::Utf8},
      {"Windows-1252", SourceEncoding::Windows1252},
      {"CP1252", SourceEncoding::Windows1252},
      {"cp1250", SourceEncoding::Windows1250},
      {"x-cp1251", SourceEncoding::Windows1251},
      {"latin1", SourceEncoding::Iso8859_1},
      {"ISO-8859-1", SourceEncoding::Iso8859_1},
      {"latin9", SourceEncoding::Iso8859_15},
      {"IBM850", SourceEncoding::Cp850},
      {"437", SourceEncoding::Cp437},
      {"utf-7", std::nullopt},
      {"windows-125", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodingFromName(c.name), c.encoding) << c.name;
  }
  // Every encoding's first name reads back as itself.
  for (const EncodingWord& word : EncodingNames()) {
    // Goes from the encoding to its name and back. word.name is not looked up here; it only labels
    // a failure.
    EXPECT_EQ(EncodingFromName(EncodingName(word.encoding)), word.encoding) << word.name;
  }
}

}  // namespace
}  // namespace vorbel
