/*
 * Turns a preview into what the window shows: column heads, marked rows and a status text of one
 * or more lines. GridFromPreview asks for the preview table, puts its rows into cells and then
 * adds to the status whatever qualifies the preview, ending with the notices. The two functions
 * after it word a run's message and the time left. No state is kept between calls.
 */
#include "vorbel/window/preview_grid.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "vorbel/engine/source_text.h"
#include "vorbel/present/failure_text.h"
#include "vorbel/present/preview_table.h"
#include "vorbel/window/notice_texts.h"
#include "vorbel/window/status_texts.h"

namespace vorbel {

namespace {

// A cell shows its field on one line: control codes become a middle dot,
// and a long field ends in an ellipsis, cut between two characters.
std::string CellText(std::string_view field) {
  std::string cell;
  std::size_t end = field.size();
  if (end > kPreviewMaxCellBytes) {
    // The limit counts bytes of the field, not of the cell. If it falls on the second byte of a
    // two-byte character, C3 A9 say, field[end] is A9, so end moves back to C3 and the whole
    // character is left out. Reading field[end] is in range because end is below the size here.
    end = kPreviewMaxCellBytes;
    while (end > 0 && (static_cast<unsigned char>(field[end]) & 0xC0) == 0x80) --end;
  }
  for (std::size_t i = 0; i < end; ++i) {
    const auto code = static_cast<unsigned char>(field[i]);
    if (code < 0x20 || code == 0x7F) {
      cell += "\xC2\xB7";
    } else {
      cell += field[i];
    }
  }
  if (end < field.size()) cell += "\xE2\x80\xA6";
  return cell;
}

std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

PreviewGrid GridFromPreview(const Preview& preview, std::string_view columnText) {
  PreviewGrid grid;
  // A failed preview gives no columns or rows, only its text.
  if (preview.failure) {
    grid.status = preview.failure->text;
    return grid;
  }
  const present::PreviewTable table =
      present::TableFromPreview(preview, columnText, kPreviewMaxColumns);
  grid.columns = {"Line", "Fields"};
  grid.columns.insert(grid.columns.end(), table.columns.begin(), table.columns.end());
  const std::string usual = std::to_string(table.usualCount);
  for (const present::TableRow& line : table.rows) {
    GridLine row;
    // The cells follow the order of the heads, line number and then field count, so table column i
    // stands at index i + 2.
    row.cells.push_back(std::to_string(line.lineNumber) + (line.removed ? " (removed)" : ""));
    row.cells.push_back(std::to_string(line.fieldCount) +
                        (line.countDiffers ? " (not " + usual + ")" : ""));
    for (const std::string& field : line.fields) {
      // Bytes that are no UTF-8 are shown as the system's code page reads
      // them; the CSV keeps them as they stand.
      row.cells.push_back(
          CellText(preview.notUtf8 ? Utf8FromCodePage(field, SystemCodePage()) : field));
    }
    // A removed line is marked Removed even if its count differs too; its second cell still names
    // the usual count.
    row.mark = line.removed        ? GridMark::Removed
               : line.countDiffers ? GridMark::CountDiffers
                                   : GridMark::None;
    grid.lines.push_back(std::move(row));
  }
  const std::size_t count = preview.lines.size();
  // A source the choices cannot read is no empty source: the notices and
  // the proposal behind this line tell why.
  const bool readNothing = std::any_of(
      preview.notices.begin(), preview.notices.end(),
      [](const RunMessage& notice) { return notice.kind() == NoticeKind::NothingConverted; });
  // One of these branches sets the first status line, so the additions below can begin with a line
  // break.
  if (count == 0) {
    grid.status = readNothing          ? "These choices read no line of the source."
                  : preview.reachedEnd ? "The source holds no complete line."
                                       : "No line ends in the first part of the source.";
  } else if (preview.reachedEnd) {
    grid.status = "The whole source: " + Plural(count, "line.", "lines.");
  } else {
    grid.status = "The first " + Plural(count, "line", "lines") + " of the source.";
  }
  // One such line reads "1 line does not have the 5 fields most lines have."
  if (table.differingLines > 0) {
    grid.status += "\n" + Plural(table.differingLines, "line does", "lines do") + " not have the " +
                   Plural(static_cast<std::size_t>(table.usualCount), "field", "fields") +
                   " most lines have.";
  }
  if (table.removedLines > 0) {
    grid.status += "\n" + Plural(table.removedLines, "line is", "lines are") +
                   " left out by the removal texts.";
  }
  if (const std::string columns =
          RemovedColumnsText(present::ColumnRules(columnText), table.sourceColumns);
      !columns.empty()) {
    grid.status += "\n" + columns;
  }
  // table.columns is counted here, as grid.columns also holds the two leading heads.
  if (table.fieldColumns > table.columns.size()) {
    grid.status += "\nThe grid shows the first " + std::to_string(table.columns.size()) + " of " +
                   std::to_string(table.fieldColumns) + " columns.";
  }
  // UTF-16 read as bytes is why the other notices say what they say: it
  // comes first.
  std::vector<const RunMessage*> notices;
  // Pointers let the notices be reordered without copying them or touching the const preview; the
  // stable partition keeps the order within both groups.
  for (const RunMessage& notice : preview.notices) notices.push_back(&notice);
  std::stable_partition(notices.begin(), notices.end(), [](const RunMessage* notice) {
    return notice->kind() == NoticeKind::Utf16WithoutMark;
  });
  for (const RunMessage* notice : notices) grid.status += "\n" + WindowNoticeText(*notice);
  return grid;
}

std::string WindowMessageText(const RunMessage& message) {
  if (!message.platformFailure()) return WindowNoticeText(message);
  return present::FailureText(message.operation, message.fileName, message.text);
}

std::string TimeLeftText(std::chrono::milliseconds left) {
  // Rounding up keeps a started second: 61,001 ms become 62 seconds and read 1:02. Negative times
  // count as 0.
  const std::int64_t seconds = std::max<std::int64_t>(0, (left.count() + 999) / 1000);
  const auto twoDigits = [](std::int64_t value) {
    std::string digits = std::to_string(value);
    if (digits.size() < 2) digits.insert(digits.begin(), '0');
    return digits;
  };
  std::string text = "Time left: ";
  if (seconds >= 3600) {
    // Hours are not wrapped at a day, and minutes are padded only behind them: 3,725 seconds give
    // 1:02:05.
    text += std::to_string(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60);
  } else {
    text += std::to_string(seconds / 60);
  }
  return text + ":" + twoDigits(seconds % 60);
}

}  // namespace vorbel
