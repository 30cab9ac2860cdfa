#include "sample_notices.h"

#include <cstring>

#include "preview_scan.h"
#include "vorbel/engine/record_scanner.h"

namespace vorbel::detail {
namespace {

// Whether the delimiter `code1 code2` ends right before `at`.
bool EndsAt(std::string_view text, std::size_t at, int code1, int code2) {
  if (code1 <= 0) return false;
  if (code2 <= 0) return at >= 1 && static_cast<unsigned char>(text[at - 1]) == code1;
  return at >= 2 && static_cast<unsigned char>(text[at - 2]) == code1 &&
         static_cast<unsigned char>(text[at - 1]) == code2;
}

// Whether the delimiter `code1 code2` starts at `at`.
bool StartsAt(std::string_view text, std::size_t at, int code1, int code2) {
  if (code1 <= 0 || at >= text.size() || static_cast<unsigned char>(text[at]) != code1) {
    return false;
  }
  return code2 <= 0 || (at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == code2);
}

// Whether a writer put fields in double quotes: most fields that start
// with a quote run to a quote (not a doubled one) right before a
// delimiter. Found from quote to quote, so a sample without quotes costs
// one search; a quote that text holds here and there rarely starts a field
// and ends it too.
bool FieldsEnclosed(std::string_view sample, bool whole, const DelimiterCodes& codes) {
  std::int64_t opened = 0;
  std::int64_t enclosed = 0;
  const auto fieldStart = [&](std::size_t at) {
    return at == 0 || EndsAt(sample, at, codes.f1, codes.f2) ||
           EndsAt(sample, at, codes.l1, codes.l2);
  };
  const auto fieldEnd = [&](std::size_t at) {
    return (at == sample.size() && whole) || StartsAt(sample, at, codes.f1, codes.f2) ||
           StartsAt(sample, at, codes.l1, codes.l2);
  };
  for (std::size_t open = sample.find('"'); open != std::string_view::npos;
       open = sample.find('"', open + 1)) {
    if (!fieldStart(open)) continue;
    opened += 1;
    std::size_t close = sample.find('"', open + 1);
    while (close != std::string_view::npos && close + 1 < sample.size() &&
           sample[close + 1] == '"') {
      close = sample.find('"', close + 2);
    }
    if (close == std::string_view::npos) break;
    if (fieldEnd(close + 1)) {
      enclosed += 1;
      open = close;
    }
  }
  return enclosed > 0 && enclosed * 2 >= opened;
}

// Read with quoted fields, the sample has every quote closed and nothing
// behind a closing quote: the quotes are quoting.
bool ReadsQuoted(std::string_view sample, bool whole, const ConversionOptions& options) {
  ConversionOptions quoted = options;
  quoted.quoted = true;
  quoted.colToRemove.clear();
  quoted.lineToRemove.clear();
  SampleScanner scanner(quoted, RemovalRules{}, kPreviewMaxLines, false);
  const bool all = scanner.Feed(sample);
  if (whole && all) scanner.Finish();
  const SourceEnd end = scanner.sourceEnd();
  return scanner.status() == ScanStatus::Continue && end.textAfterQuotes == 0 &&
         !(scanner.finished() && end.quoteNotClosed);
}

}  // namespace

std::vector<RunMessage> SampleNotices(std::string_view sample, bool whole,
                                      const ConversionOptions& options,
                                      const SourceFormat& format) {
  std::vector<RunMessage> notices;
  const DelimiterCodes codes(options);
  const bool quoteIsDelimiter =
      codes.f1 == '"' || codes.f2 == '"' || codes.l1 == '"' || codes.l2 == '"';
  if (!codes.quoted && !quoteIsDelimiter && FieldsEnclosed(sample, whole, codes) &&
      ReadsQuoted(sample, whole, options)) {
    Notice notice = NoticeOf(NoticeKind::QuotedFieldsUnquoted);
    notice.proposed = options;
    notice.proposed->quoted = true;
    notices.push_back(RunMessage::Noticed(std::string(kQuotedFieldsText), std::move(notice)));
  }
  // UTF-16 read as bytes: each block ends at its first zero byte.
  if (!format.utf16() && std::memchr(sample.data(), 0, sample.size()) != nullptr) {
    const SourceEncoding found = LookForUtf16(sample).encoding;
    if (IsUtf16(found)) {
      Notice notice = NoticeOf(NoticeKind::Utf16WithoutMark);
      notice.proposed = options;
      notice.proposed->encoding = found;
      notices.push_back(
          RunMessage::Noticed("The source looks like " + std::string(EncodingTitle(found)) +
                                  " text without a byte order mark; it was read as bytes.",
                              std::move(notice)));
    }
  }
  return notices;
}

}  // namespace vorbel::detail
