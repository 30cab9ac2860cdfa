// The engine's notices and hints as the window words them.
#include "vorbel/window/notice_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "vorbel/engine/preview.h"

namespace vorbel {
namespace {

// Sets the two delimiters and leaves the other options at their defaults, so each test spells out
// just what it changes. A pair holds character codes: {9, 0} is the single code 9, {13, 10} is CR
// followed by LF, and {} stands for no delimiter.
ConversionOptions Reading(DelimiterPair field, DelimiterPair line) {
  ConversionOptions options;
  options.inFieldDelimiter = field;
  options.inLineDelimiter = line;
  return options;
}

TEST(ProposalText, NamesTheChoicesAsTheListsDo) {
  ConversionOptions tabs = Reading({9, 0}, {10, 0});
  tabs.separated = true;
  EXPECT_EQ(ProposalText(tabs),
            "field delimiter TAB (9), line delimiter LF (10), fields separated");
  // A colon has no name of its own in the wording, so it appears as "Other code" with its number.
  ConversionOptions colons = Reading({58, 0}, {13, 10});
  colons.quoted = true;
  colons.separated = true;
  EXPECT_EQ(ProposalText(colons),
            "field delimiter Other code (58), line delimiter CR LF (13 10), fields separated, "
            "quoted fields");
  // Both codes of an unnamed pair are listed. With no line delimiter the text gives the field
  // count instead, and the flag set below must leave no "fields separated" behind.
  ConversionOptions counted = Reading({13, 9}, {});
  counted.fieldPerLine = 4;
  counted.separated = true;  // means nothing without a line delimiter
  EXPECT_EQ(ProposalText(counted),
            "field delimiter Other code (13 9), line delimiter None with 4 fields per line");
  // Neither separated nor quoted is set, so the encoding follows the delimiters directly.
  ConversionOptions wide = Reading({59, 0}, {13, 10});
  wide.encoding = SourceEncoding::Utf16Be;
  EXPECT_EQ(ProposalText(wide),
            "field delimiter Semicolon (59), line delimiter CR LF (13 10), read as UTF-16 BE");
  wide.encoding = SourceEncoding::Auto;  // the list's first item says nothing
  EXPECT_EQ(ProposalText(wide), "field delimiter Semicolon (59), line delimiter CR LF (13 10)");
}

TEST(WindowNoticeText, WordsEachKindForTheWindow) {
  // Must be complete before the lambda below is called, since each call copies it into a notice.
  ConversionOptions proposed = Reading({44, 0}, {10, 0});
  proposed.separated = true;
  proposed.encoding = SourceEncoding::Utf16Le;
  // Every kind gets the proposal, even those whose wording has no use for it, so the exact
  // comparisons also show that it is not added where it does not belong.
  const auto noticed = [&](NoticeKind kind, bool oneField = false) {
    Notice notice = NoticeOf(kind);
    notice.proposed = proposed;
    notice.oneFieldPerLine = oneField;
    // What the command line would say: the window never shows it.
    return RunMessage::Noticed("vorbel-cli's words", notice);
  };
  // The first five cases carry the command line's words, which must not appear in the result. The
  // last two carry the engine's own sentence, once with a notice and once without, and must come
  // through unchanged.
  const struct {
    RunMessage message;
    std::string text;
  } cases[] = {
      {noticed(NoticeKind::QuotedFieldsUnquoted),
       "Fields are in double quotes; are they quoted? Tick 'Fields may be in double quotes'."},
      {noticed(NoticeKind::SeparatedHint), std::string(kSeparatedHint)},
      {noticed(NoticeKind::Utf16WithoutMark),
       "The source looks like UTF-16LE text without a byte order mark; it was read as bytes. "
       "Pick UTF-16 LE under Source Encoding."},
      {noticed(NoticeKind::ChoiceProposal),
       "'Find delimiters' proposes: field delimiter Comma (44), line delimiter LF (10), fields "
       "separated, read as UTF-16 LE."},
      {noticed(NoticeKind::ChoiceProposal, true),
       std::string(kOneFieldHint) +
           " 'Find delimiters' proposes: field delimiter Comma (44), line delimiter LF (10), "
           "fields separated, read as UTF-16 LE."},
      // The rest as the engine worded them.
      {RunMessage::Noticed("Line 3 does not have the 2 fields the other lines have.",
                           NoticeOf(NoticeKind::FieldCountsDiffer)),
       "Line 3 does not have the 2 fields the other lines have."},
      {RunMessage("The destination was left unchanged."), "The destination was left unchanged."},
  };
  // The expected text names the case in a failure, as the cases have no other label.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WindowNoticeText(c.message), c.text);
  }
}

}  // namespace
}  // namespace vorbel
