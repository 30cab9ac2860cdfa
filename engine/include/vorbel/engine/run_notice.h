// What a message of a run or of a preview means beside its text. A front
// end words the notices and hints below its own way from the kind and the
// figures (the command line names its options, the window its boxes);
// nothing has to read the text to tell them apart.
#pragma once

#include <cstdint>
#include <optional>

#include "vorbel/engine/conversion_options.h"

namespace vorbel {

enum class NoticeKind : std::uint8_t {
  None,  // a message with nothing to it but its text
  // The run reached the end of a source that holds no field delimiter: not
  // a single field, so no line of CSV.
  NothingConverted,
  // The CSV looks wrong. Each names the choice that may read it right.
  QuotedFieldsUnquoted,  // fields begin and end with a double quote, read without quoted fields
  FieldCountsDiffer,     // a separated reading whose lines do not all have the same field count
  Utf16WithoutMark,      // zero bytes in every other byte, read as bytes
  Utf8WithoutMark,       // letters beyond ASCII in UTF-8, written without the mark
  // Hints at other choices, after a pass that read little of the source.
  SeparatedHint,   // the text after each line's last field delimiter is its last field
  ChoiceProposal,  // detection reads the source with other choices
};

struct Notice {
  NoticeKind kind = NoticeKind::None;
  // The reading choices proposed, where the notice proposes any: those it
  // was made under, with what would change (quoted, separated, encoding,
  // or detection's every reading choice).
  std::optional<ConversionOptions> proposed;
  // FieldCountsDiffer: the lines whose count differs, the first of them (a
  // line number as the removal texts count them), and the count most lines
  // have.
  std::int64_t lines = 0;
  std::int64_t firstLine = 0;
  std::int64_t usualFields = 0;
  // ChoiceProposal: the choices read one field in every line.
  bool oneFieldPerLine = false;
};

inline Notice NoticeOf(NoticeKind kind) {
  Notice notice;
  notice.kind = kind;
  return notice;
}

}  // namespace vorbel
