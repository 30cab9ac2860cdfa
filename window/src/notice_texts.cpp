/*
 * Words the engine's notices for the window, naming choices as its lists and check boxes show
 * them. WindowNoticeText picks the wording by the kind of notice and falls back on the engine's
 * own text; proposals go through ProposalText, which looks up the list items.
 */
#include "vorbel/window/notice_texts.h"

#include <cstddef>
#include <string_view>

#include "vorbel/engine/preview.h"

namespace vorbel {

namespace {

// A pair the list lacks is spelled by its codes: 30 and 31 give "Other code (30 31)", while 30
// with a second code of 0 gives "Other code (30)".
std::string ListedName(DelimiterPair pair, bool line) {
  const std::size_t count = line ? kInLineDelimiterItemCount : kInFieldDelimiterItemCount;
  for (std::size_t i = 0; i < count; ++i) {
    const int index = static_cast<int>(i);
    if ((line ? InLineDelimiterAt(index) : InFieldDelimiterAt(index)) == pair) {
      return std::string((line ? InLineDelimiterItems() : InFieldDelimiterItems())[i]);
    }
  }
  // Appended piece by piece: MinGW's GCC 12 takes a concatenation with a
  // short literal in front for overlapping copies.
  std::string name = "Other code (";
  name += std::to_string(pair.firstCode);
  if (pair.secondCode != 0) {
    name += ' ';
    name += std::to_string(pair.secondCode);
  }
  name += ')';
  return name;
}

// The Source Encoding item of an encoding; empty for Automatic and for
// those the list lacks.
std::string_view EncodingItem(SourceEncoding encoding) {
  const int index = SourceEncodingIndex(encoding);
  // Must come before the cast, which would turn a negative index into a huge one.
  if (index <= 0) return {};
  return SourceEncodingItems()[static_cast<std::size_t>(index)];
}

}  // namespace

// Yields a fragment without capital or full stop; the caller supplies the sentence around it.
std::string ProposalText(const ConversionOptions& proposed) {
  std::string text = "field delimiter ";
  text += ListedName(proposed.inFieldDelimiter, false);
  text += ", line delimiter ";
  text += ListedName(proposed.inLineDelimiter, true);
  // With an empty line delimiter the field count ends a line, so it is named; the separated choice
  // is then left out even if set.
  if (proposed.inLineDelimiter == DelimiterPair{}) {
    text += " with ";
    text += std::to_string(proposed.fieldPerLine);
    text += " fields per line";
  } else if (proposed.separated) {
    text += ", fields separated";
  }
  if (proposed.quoted) text += ", quoted fields";
  // Find delimiters sets the list too.
  if (const std::string_view item = EncodingItem(proposed.encoding); !item.empty()) {
    text += ", read as ";
    text += item;
  }
  return text;
}

std::string WindowNoticeText(const RunMessage& message) {
  const Notice& notice = message.notice;
  switch (notice.kind) {
    case NoticeKind::QuotedFieldsUnquoted:
      return "Fields are in double quotes; are they quoted? Tick 'Fields may be in double "
             "quotes'.";
    case NoticeKind::SeparatedHint:
      return std::string(kSeparatedHint);
    case NoticeKind::Utf16WithoutMark: {
      // Without a proposal the little-endian name is used.
      const bool big = notice.proposed && notice.proposed->encoding == SourceEncoding::Utf16Be;
      const SourceEncoding found = big ? SourceEncoding::Utf16Be : SourceEncoding::Utf16Le;
      return "The source looks like " + std::string(EncodingTitle(found)) +
             " text without a byte order mark; it was read as bytes. Pick " +
             std::string(EncodingItem(found)) + " under Source Encoding.";
    }
    // A notice without a proposal leaves the switch and shows the engine's text.
    case NoticeKind::ChoiceProposal:
      if (!notice.proposed) break;
      return std::string(notice.oneFieldPerLine ? std::string(kOneFieldHint) + " " : "") +
             "'Find delimiters' proposes: " + ProposalText(*notice.proposed) + ".";
    default:
      break;
  }
  return message.text;
}

}  // namespace vorbel
