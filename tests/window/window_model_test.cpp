/*
 * Drives a WindowModel through fakes of the view, the dialogs, the clock and the store, and checks
 * what the controls show, what is saved and what a conversion leaves on disk. A test presets
 * stored entries, calls Open, which loads them into the fake view, then acts as a view would: it
 * changes a control and calls the model's handler. Conversions run on real files in a temporary
 * folder, and code that must act in the middle of one is hung on the view's pump or on a message
 * box. Open resets neither view nor store, so tests that loop over cases do that themselves before
 * the next preset.
 */
#include "vorbel/window/window_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "model_fakes.h"
#include "vorbel/engine/source_text.h"

namespace vorbel {
namespace {

using testing::FakeClock;
using testing::FakeFileDialog;
using testing::FakeMessageBoxes;
using testing::FakeView;
using testing::RecordingStore;
using M = MainControl;
using Strings = std::vector<std::string>;

// Goes through char8_t so the bytes are taken as UTF-8 on every platform; a path built from plain
// char would be read in the system's code page on Windows.
std::filesystem::path FsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The way back from FsPath, so names with accents can be compared byte for byte with the texts in
// the boxes.
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The number of times must not be negative: the cast for the reserve would turn it into a huge
// size.
std::string Repeat(std::string_view text, int times) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A folder of its own per test, without a dot in its path, so proposed
// names depend only on the file's name.
class TempFolder {
 public:
  TempFolder() {
    // Each test runs in a process of its own, several at once: a random part
    // keeps their folders apart.
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false without an error when the name is already taken, and the loop
    // then tries another number. A real error is thrown, since trying again would not end.
    for (;;) {
      path_ = base / ("vorbel_window_" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(path_, error)) break;
      if (error) throw std::filesystem::filesystem_error("temporary folder", path_, error);
    }
  }
  // Removes whatever a test left behind. Errors are swallowed because a destructor must not throw.
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class WindowModelTest : public ::testing::Test {
 protected:
  // Declared first and so destroyed last, after the model that may have worked on files in it.
  TempFolder dir_;
  FakeView view_;
  FakeFileDialog dialog_;
  FakeMessageBoxes boxes_;
  FakeClock clock_;
  RecordingStore store_;
  std::unique_ptr<WindowModel> model_;

  // Gives the full name in UTF-8 with the platform's own separators, the form a dialog or a drop
  // would hand over, so expected and shown texts can be compared as strings.
  std::string Path(std::string_view name) const {
    return Utf8((dir_.path() / FsPath(name)).make_preferred());
  }

  void WriteFile(std::string_view name, std::string_view bytes) const {
    // Makes the folders on the way, as "old.files/notes" needs.
    std::filesystem::create_directories(FsPath(Path(name)).parent_path());
    std::ofstream file(FsPath(Path(name)), std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string ReadFile(std::string_view name) const {
    std::ifstream file(FsPath(Path(name)), std::ios::binary);
    // A text no test writes, so a missing file can be told from an empty one in a plain
    // comparison.
    if (!file) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  void Preset(std::string_view section, std::string_view key, std::string_view text) {
    store_.Preset(section, key, text);
  }

  // No timer and no preview engine are handed over here, unlike in the tests of the preview.
  // Entries have to be preset before this call, since Load reads them at once.
  WindowModel& Open() {
    model_ = std::make_unique<WindowModel>(
        view_, store_, WindowSeams{&dialog_, &boxes_, nullptr, nullptr, &clock_, nullptr});
    model_->Load();
    return *model_;
  }
};

// Load reads each of these sixteen entries once and in this order, whatever the stored values are.
// The order is not the one used for saving: the line delimiter of the CSV comes before the forced
// quotes here and after them there.
const Strings kReadOrder = {
    "FileName/From",           "FileName/To",         "InFile/FieldDelimiter",
    "InFile/LineDelimiter",    "InFile/FieldPerLine", "OutFile/LineDelimiter",
    "OutFile/ForceDQ",         "OutFile/ColToRemove", "OutFile/LineToRemove",
    "InFile/Separated",        "InFile/Quoted",       "OutFile/FieldDelimiter",
    "OutFile/ByteOrderMark",   "InFile/Encoding",     "InFile/FieldDelimiterCode",
    "InFile/LineDelimiterCode"};

// The fourteen choices in the order a run saves them; the codes of "Other
// code..." follow only once some were typed.
const Strings kWriteOrder = {
    "FileName/From",         "FileName/To",      "InFile/FieldDelimiter", "InFile/LineDelimiter",
    "InFile/FieldPerLine",   "OutFile/ForceDQ",  "OutFile/LineDelimiter", "OutFile/ColToRemove",
    "OutFile/LineToRemove",  "InFile/Separated", "InFile/Quoted",         "OutFile/FieldDelimiter",
    "OutFile/ByteOrderMark", "InFile/Encoding"};

Strings WrittenKeys(const Strings& writes) {
  Strings keys;
  // Cuts at the first equals sign, because a value may hold one too: "OutFile/LineToRemove=F1=x"
  // gives "OutFile/LineToRemove".
  for (const std::string& write : writes) keys.push_back(write.substr(0, write.find('=')));
  return keys;
}

TEST_F(WindowModelTest, FirstStartShowsTheDefaults) {
  Open();
  // With nothing stored, every entry is still asked for; the values below are what the model falls
  // back to.
  EXPECT_EQ(store_.reads, kReadOrder);
  EXPECT_EQ(view_[M::TextFileFrom].text, "");
  EXPECT_EQ(view_[M::TextFileTo].text, "");
  ASSERT_EQ(view_[M::CbInFieldDelimiter].items.size(), 12u);
  EXPECT_EQ(view_[M::CbInFieldDelimiter].selected, 0);
  EXPECT_EQ(view_[M::CbInFieldDelimiter].items[0], "CR LF (13 10)");
  EXPECT_EQ(view_[M::CbInFieldDelimiter].items[7], "TAB (9)");
  // The last item of either input list is no delimiter but the way to typed codes. That makes 12
  // items here and 11 in the line list.
  EXPECT_EQ(view_[M::CbInFieldDelimiter].items[11], "Other code...");
  ASSERT_EQ(view_[M::CbInLineDelimiter].items.size(), 11u);
  EXPECT_EQ(view_[M::CbInLineDelimiter].selected, 0);
  EXPECT_EQ(view_[M::CbInLineDelimiter].items[0], "None");
  EXPECT_EQ(view_[M::CbInLineDelimiter].items[9], "RS (30)");
  EXPECT_EQ(view_[M::CbInLineDelimiter].items[10], "Other code...");
  ASSERT_EQ(view_[M::CbOutLineDelimiter].items.size(), 4u);
  EXPECT_EQ(view_[M::CbOutLineDelimiter].selected, 0);
  EXPECT_EQ(view_[M::CbOutLineDelimiter].items[0], "CR LF (13 10)");
  EXPECT_TRUE(view_[M::SpinFieldPerLine].enabled);
  EXPECT_TRUE(view_[M::TextFieldPerLine].enabled);
  EXPECT_EQ(view_[M::SpinFieldPerLine].value, 3);
  EXPECT_EQ(view_[M::SpinFieldPerLine].low, 0);
  EXPECT_EQ(view_[M::SpinFieldPerLine].high, 999);
  EXPECT_EQ(view_[M::TextFieldPerLine].text, "3");
  EXPECT_FALSE(view_[M::CheckForceDQ].checked);
  EXPECT_FALSE(view_[M::CheckSeparated].checked);
  // Disabled because the line delimiter is "None", which also is what leaves the field count
  // enabled.
  EXPECT_FALSE(view_[M::CheckSeparated].enabled);
  EXPECT_FALSE(view_[M::CheckQuoted].checked);
  EXPECT_TRUE(view_[M::CheckQuoted].enabled);
  EXPECT_EQ(view_[M::CbOutFieldDelimiter].items,
            (Strings{"Comma (44)", "Semicolon (59)", "TAB (9)"}));
  EXPECT_EQ(view_[M::CbOutFieldDelimiter].selected, 0);
  EXPECT_FALSE(view_[M::CheckByteOrderMark].checked);
  EXPECT_EQ(view_[M::TextColToRemove].text, "");
  EXPECT_EQ(view_[M::TextLineToRemove].text, "");
  EXPECT_EQ(view_[M::LbConvertedField].text, "");
  EXPECT_EQ(view_[M::LbConvertedLine].text, "");
  EXPECT_EQ(view_[M::LbSourceEncoding].text, "");
  EXPECT_EQ(view_[M::LbTimeLeft].text, "");
  // Opening the window must not save: a program started and closed again leaves the store as it
  // was.
  EXPECT_TRUE(store_.writes.empty());
  EXPECT_EQ(view_.pumps, 0);
}

// The window's remembered defaults are the engine's, which the command line
// takes as its own: a first start converts as vorbel-cli without options.
TEST_F(WindowModelTest, FirstStartConvertsWithTheEnginesDefaults) {
  const ConversionOptions options = Open().OptionsFromControls();
  // Taken from the engine's own type and not written out here, so a default changed on one side
  // only makes this test fail.
  const ConversionOptions defaults;
  EXPECT_EQ(options.inFieldDelimiter, defaults.inFieldDelimiter);
  EXPECT_EQ(options.inLineDelimiter, defaults.inLineDelimiter);
  EXPECT_EQ(options.fieldPerLine, defaults.fieldPerLine);
  EXPECT_EQ(options.outLineDelimiter, defaults.outLineDelimiter);
  EXPECT_EQ(options.forceDQ, defaults.forceDQ);
  EXPECT_EQ(options.separated, defaults.separated);
  EXPECT_EQ(options.quoted, defaults.quoted);
  EXPECT_EQ(options.outFieldDelimiter, defaults.outFieldDelimiter);
  EXPECT_EQ(options.byteOrderMark, defaults.byteOrderMark);
  EXPECT_EQ(options.colToRemove, defaults.colToRemove);
  EXPECT_EQ(options.lineToRemove, defaults.lineToRemove);
}

struct RestoreCase {
  const char* name;
  const char* section;
  const char* key;
  const char* stored;
  M control;
  const char* shown;  // text, selected index, spinner value or 0/1 for the check box
};

// Reduces a control to the one text the table compares, picked by its kind in the control table.
// Text boxes and labels share the default branch.
std::string StateOf(FakeView& view, M control) {
  const FakeView::State& state = view[control];
  switch (Row(control).kind) {
    case ControlKind::DropDownList:
      return std::to_string(state.selected);
    case ControlKind::CheckBox:
      return state.checked ? "1" : "0";
    case ControlKind::UpDown:
      return std::to_string(state.value);
    default:
      return state.text;
  }
}

TEST_F(WindowModelTest, StoredValuesAreRestored) {
  // Numbers are read leniently: leading digits count, so "4x" is 4, and halves go to the even
  // neighbour, 2.5 to 2 and 3.5 to 4. Out of range falls back to the default, not to the nearest
  // limit: a count of 1000 or -4 gives 3. An empty count is 0, though. Index 11 of the field list
  // and 10 of the line list exist, but without stored codes they fall back to 0.
  const RestoreCase cases[] = {
      {"source name with blanks", "FileName", "From", "  in file.txt ", M::TextFileFrom,
       "  in file.txt "},
      {"empty destination", "FileName", "To", "", M::TextFileTo, ""},
      {"index 2.5", "InFile", "FieldDelimiter", "2.5", M::CbInFieldDelimiter, "2"},
      {"index 3.5", "InFile", "FieldDelimiter", "3.5", M::CbInFieldDelimiter, "4"},
      {"index with blanks", "InFile", "FieldDelimiter", " 4 ", M::CbInFieldDelimiter, "4"},
      {"index 4x", "InFile", "FieldDelimiter", "4x", M::CbInFieldDelimiter, "4"},
      {"index x", "InFile", "FieldDelimiter", "x", M::CbInFieldDelimiter, "0"},
      {"pipe, the last item", "InFile", "FieldDelimiter", "10", M::CbInFieldDelimiter, "10"},
      {"index past the list", "InFile", "FieldDelimiter", "11", M::CbInFieldDelimiter, "0"},
      {"line list index", "InFile", "LineDelimiter", "9", M::CbInLineDelimiter, "9"},
      {"line list past", "InFile", "LineDelimiter", "10", M::CbInLineDelimiter, "0"},
      {"count restored", "InFile", "FieldPerLine", "12", M::TextFieldPerLine, "12"},
      {"count empty", "InFile", "FieldPerLine", "", M::SpinFieldPerLine, "0"},
      {"count empty shown", "InFile", "FieldPerLine", "", M::TextFieldPerLine, "0"},
      {"count too large", "InFile", "FieldPerLine", "1000", M::TextFieldPerLine, "3"},
      {"count negative", "InFile", "FieldPerLine", "-4", M::SpinFieldPerLine, "3"},
      {"output list", "OutFile", "LineDelimiter", "3", M::CbOutLineDelimiter, "3"},
      {"output list past", "OutFile", "LineDelimiter", "4", M::CbOutLineDelimiter, "0"},
      {"ticked", "OutFile", "ForceDQ", "1", M::CheckForceDQ, "1"},
      {"grayed falls back", "OutFile", "ForceDQ", "2", M::CheckForceDQ, "0"},
      {"separated", "InFile", "Separated", "1", M::CheckSeparated, "1"},
      {"separated rounds", "InFile", "Separated", " 0.7", M::CheckSeparated, "1"},
      {"separated grayed", "InFile", "Separated", "2", M::CheckSeparated, "0"},
      {"quoted", "InFile", "Quoted", "1", M::CheckQuoted, "1"},
      {"quoted off", "InFile", "Quoted", "0", M::CheckQuoted, "0"},
      {"quoted grayed", "InFile", "Quoted", "2", M::CheckQuoted, "0"},
      {"CSV tab", "OutFile", "FieldDelimiter", "2", M::CbOutFieldDelimiter, "2"},
      {"CSV list past", "OutFile", "FieldDelimiter", "3", M::CbOutFieldDelimiter, "0"},
      {"mark", "OutFile", "ByteOrderMark", "1", M::CheckByteOrderMark, "1"},
      {"mark grayed", "OutFile", "ByteOrderMark", "2", M::CheckByteOrderMark, "0"},
      {"columns", "OutFile", "ColToRemove", "1,4,7..12", M::TextColToRemove, "1,4,7..12"},
      {"lines", "OutFile", "LineToRemove", " -1 ", M::TextLineToRemove, " -1 "},
      {"non-ASCII", "OutFile", "LineToRemove", "F1=K\xc3\xb6ln", M::TextLineToRemove,
       "F1=K\xc3\xb6ln"},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The view and the store are cleared for each case, or a value restored earlier could pass for
    // the one under test.
    view_ = FakeView();
    store_.Reset();
    Preset(c.section, c.key, c.stored);
    Open();
    EXPECT_EQ(StateOf(view_, c.control), c.shown);
    // A value that cannot be used must not cut the reading short or change its order.
    EXPECT_EQ(store_.reads, kReadOrder);
  }
}

TEST_F(WindowModelTest, EnableRuleAtStart) {
  // Only "None" leaves the count in use. "-3" is out of range, falls back to "None" and so enables
  // it as well.
  const std::pair<const char*, bool> cases[] = {
      {"0", true}, {"1", false}, {"9", false}, {"-3", true}};
  for (const auto& [stored, enabled] : cases) {
    SCOPED_TRACE(stored);
    view_ = FakeView();
    store_.Reset();
    Preset("InFile", "LineDelimiter", stored);
    Open();
    EXPECT_EQ(view_[M::SpinFieldPerLine].enabled, enabled);
    EXPECT_EQ(view_[M::TextFieldPerLine].enabled, enabled);
    EXPECT_EQ(view_[M::CheckSeparated].enabled, !enabled);
  }
}

TEST_F(WindowModelTest, EnableRuleOnSelectionKeepsTheCount) {
  WindowModel& model = Open();
  // Both the control and the handler are needed: the view changes the spinner, and the model then
  // brings the box beside it to 7.
  view_.SetSpinValue(M::SpinFieldPerLine, 7);
  model.SpinValueChanged(7);
  // Walks the nine named delimiters. Index 10 is left out, since "Other code..." would ask for
  // codes and this window has no input box.
  for (int index = 1; index < 10; ++index) {
    view_.SelectIndex(M::CbInLineDelimiter, index);
    model.InLineDelimiterSelected(index);
    EXPECT_FALSE(view_[M::SpinFieldPerLine].enabled);
    EXPECT_FALSE(view_[M::TextFieldPerLine].enabled);
    EXPECT_TRUE(view_[M::CheckSeparated].enabled);
    EXPECT_EQ(view_[M::TextFieldPerLine].text, "7");
  }
  view_.SelectIndex(M::CbInLineDelimiter, 0);
  model.InLineDelimiterSelected(0);
  EXPECT_TRUE(view_[M::SpinFieldPerLine].enabled);
  EXPECT_TRUE(view_[M::TextFieldPerLine].enabled);
  EXPECT_FALSE(view_[M::CheckSeparated].enabled);
  // The count was only disabled, never reset, so going back to "None" brings the 7 back into use.
  EXPECT_EQ(model.OptionsFromControls().fieldPerLine, 7);
}

TEST_F(WindowModelTest, OptionsComeFromTheControls) {
  WindowModel& model = Open();
  // No handler is called in this test; the options are read from the controls as they stand. The
  // blanks around both names must come through untrimmed.
  view_.Type(M::TextFileFrom, " in.txt");
  view_.Type(M::TextFileTo, "out.csv ");
  view_.SelectIndex(M::CbInFieldDelimiter, 4);  // TAB (11)
  view_.SelectIndex(M::CbInLineDelimiter, 1);   // CR LF
  view_.SelectIndex(M::CbOutLineDelimiter, 3);  // LF
  view_.SetChecked(M::CheckForceDQ, true);
  view_.SetChecked(M::CheckQuoted, true);
  view_.Type(M::TextColToRemove, "1,3..4");
  view_.Type(M::TextLineToRemove, "-1, F2=x");
  // The spinner still stands at 3, so the 12 below can only come from the text box. Saving goes
  // the other way and takes the spinner's value.
  view_.SetText(M::TextFieldPerLine, "12");  // the count comes from the box
  const ConversionOptions options = model.OptionsFromControls();
  EXPECT_EQ(Utf8(options.fileFrom), " in.txt");
  EXPECT_EQ(Utf8(options.fileTo), "out.csv ");
  EXPECT_EQ(options.inFieldDelimiter, InFieldDelimiterAt(4));
  EXPECT_EQ(options.inLineDelimiter, InLineDelimiterAt(1));
  EXPECT_EQ(options.outLineDelimiter, OutLineDelimiterAt(3));
  EXPECT_EQ(options.fieldPerLine, 12);
  EXPECT_TRUE(options.forceDQ);
  EXPECT_TRUE(options.quoted);
  EXPECT_EQ(options.colToRemove, "1,3..4");
  EXPECT_EQ(options.lineToRemove, "-1, F2=x");
}

TEST(ProposedDestinationName, ComesFromTheFilesOwnName) {
  // Only the part after the last slash or backslash is looked at, so the dot in "old.files" is no
  // extension. The last dot of that part is replaced; a leading one, as in ".profile", is part of
  // the name. A source that is already a CSV, in any case of letters, gets ".converted" so that
  // the proposal does not name the source itself. A name ending in a separator gives nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"report.txt", "report.csv"},
      {"report.2007.txt", "report.2007.csv"},
      {"report.2007 \xc3\xa9t\xc3\xa9.txt", "report.2007 \xc3\xa9t\xc3\xa9.csv"},
      {"report.", "report.csv"},
      {"notes", "notes.csv"},
      {"data.tar.gz", "data.tar.csv"},
      {".profile", ".profile.csv"},
      {"report.csv", "report.converted.csv"},
      {"REPORT.CSV", "REPORT.converted.csv"},
      {"report.Csv", "report.converted.csv"},
      {"report.csvx", "report.csv"},
      {"old.files/notes", "old.files/notes.csv"},
      {"/home/u/Q3.2024 export/sales", "/home/u/Q3.2024 export/sales.csv"},
      {"/home/u/Q3.2024 export/sales.tsv", "/home/u/Q3.2024 export/sales.csv"},
      {"C:\\data\\Q3.2024 export\\sales", "C:\\data\\Q3.2024 export\\sales.csv"},
      {"C:\\data\\Q3.2024 export\\report.CSV", "C:\\data\\Q3.2024 export\\report.converted.csv"},
      {"C:\\data.old\\in.dat", "C:\\data.old\\in.csv"},
      {"C:/data.old/in", "C:/data.old/in.csv"},
      {"dir.d\\", ""},
      {"", ""},
  };
  for (const auto& [source, proposed] : cases) {
    // Works on the text alone: none of these files exists, and both kinds of separator are
    // understood on every platform.
    EXPECT_EQ(ProposedDestinationName(source), proposed) << source;
  }
}

TEST(WindowMessageText, AFailureNamesItsFileAndWhatWasDone) {
  using O = FileOperation;
  // One wording per operation, all with the same file and the same reason, so a mix-up between two
  // of them shows up as a wrong verb.
  const std::pair<O, const char*> cases[] = {
      {O::Search, "Cannot look for C:\\data\\out.csv: Access denied."},
      {O::Open, "Cannot open C:\\data\\out.csv: Access denied."},
      {O::Read, "Cannot read C:\\data\\out.csv: Access denied."},
      {O::CheckWrite, "Cannot check whether you may replace C:\\data\\out.csv: Access denied."},
      {O::Delete, "Cannot delete C:\\data\\out.csv: Access denied."},
      {O::Create, "Cannot create C:\\data\\out.csv: Access denied."},
      {O::Write, "Cannot write C:\\data\\out.csv: Access denied."},
      {O::Close, "Cannot finish writing C:\\data\\out.csv: Access denied."},
      {O::Replace, "Cannot replace C:\\data\\out.csv: Access denied."},
  };
  for (const auto& [operation, shown] : cases) {
    // The reason, the file and the operation are kept apart in the message; the window puts them
    // together into one sentence.
    const RunMessage message = RunMessage::PlatformFailure(
        "Access denied.", MessageFile::Destination, "C:\\data\\out.csv", operation);
    EXPECT_EQ(WindowMessageText(message), shown);
  }
  // A message of the run's own is shown as it stands, a name in it included.
  EXPECT_EQ(WindowMessageText(RunMessage("The file a.txt does not exist.")),
            "The file a.txt does not exist.");
}

TEST_F(WindowModelTest, BrowseSourceProposesTheDestination) {
  struct Case {
    const char* source;
    const char* destinationBefore;
    const char* destinationAfter;  // a name in the folder, or as it stands when one was there
  };
  // The destination is filled only when the box is empty. A single blank counts as something the
  // user typed and stays.
  const Case cases[] = {
      {"report.txt", "", "report.csv"}, {"report.2007.txt", "", "report.2007.csv"},
      {"report.", "", "report.csv"},    {"old.files/notes", "", "old.files/notes.csv"},
      {"notes", "", "notes.csv"},       {"report.CSV", "", "report.converted.csv"},
      {"report.txt", " ", " "},         {"report.txt", "mine.csv", "mine.csv"},
  };
  if (Utf8(dir_.path()).find('.') != std::string::npos) {
    GTEST_SKIP() << "the temporary folder's own path holds a dot";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + std::string(" / '") + c.destinationBefore + "'");
    view_ = FakeView();
    dialog_ = FakeFileDialog();
    store_.Reset();
    // The file has to exist, since a chosen name without a file behind it is ignored.
    WriteFile(c.source, "a\r\n");
    Preset("FileName", "To", c.destinationBefore);
    WindowModel& model = Open();
    const std::string chosen = Path(c.source);
    // Queued before the call, because the fake dialog answers at once.
    dialog_.answers.push_back(chosen);
    model.BrowseFrom();

    ASSERT_EQ(dialog_.calls.size(), 1u);
    EXPECT_EQ(dialog_.calls[0].title, "Source Text File");
    EXPECT_EQ(
        dialog_.calls[0].filters,
        (Strings{"Delimited text (*.txt;*.tsv;*.tab;*.csv;*.dat)|*.txt;*.tsv;*.tab;*.csv;*.dat",
                 "Text Files (*.TXT)|*.txt", "All Files (*.*)|*.*"}));
    EXPECT_EQ(dialog_.calls[0].initialName, "");
    EXPECT_EQ(view_[M::TextFileFrom].text, chosen);
    // The whole name is left selected in the box, so the user can type over it.
    EXPECT_EQ(view_.SelectedText(M::TextFileFrom), chosen);
    const std::string before = c.destinationBefore;
    const std::string after = c.destinationAfter;
    // A proposal is a full name in the test's folder. A destination that was there before is
    // compared as it stands, without a folder.
    const std::string expected = after.empty() || !before.empty() ? after : Path(after);
    EXPECT_EQ(view_[M::TextFileTo].text, expected);
    if (before.empty()) {
      EXPECT_EQ(view_.SelectedText(M::TextFileTo), expected);
    }
  }
}

TEST_F(WindowModelTest, BrowseSourceNamingNoFileChangesNoBox) {
  Preset("FileName", "From", "abc");
  WindowModel& model = Open();
  view_[M::TextFileFrom].caret = 1;
  // The file is not written first, so the answer names nothing that exists.
  dialog_.answers.push_back(Path("missing.txt"));
  model.BrowseFrom();
  EXPECT_EQ(dialog_.calls.at(0).initialName, "abc");
  EXPECT_EQ(view_[M::TextFileFrom].text, "abc");
  EXPECT_EQ(view_[M::TextFileTo].text, "");
  // The selection still runs from the caret to the end.
  EXPECT_EQ(view_.SelectedText(M::TextFileFrom), "bc");
}

TEST_F(WindowModelTest, BrowseSourceOfAFolderChangesNoBox) {
  // The name looks like a text file's, so only a look at the disk can tell that it is a folder.
  std::filesystem::create_directory(FsPath(Path("folder.txt")));
  WindowModel& model = Open();
  dialog_.answers.push_back(Path("folder.txt"));
  model.BrowseFrom();
  EXPECT_EQ(view_[M::TextFileFrom].text, "");
  EXPECT_EQ(view_[M::TextFileTo].text, "");
}

TEST_F(WindowModelTest, BrowseCancelChangesNothing) {
  Preset("FileName", "From", "in.txt");
  Preset("FileName", "To", "out.csv");
  WindowModel& model = Open();
  // Set to the start so that a selection made in spite of Cancel would not be empty and the checks
  // below would see it.
  view_[M::TextFileFrom].caret = 0;
  // No answer is queued for either dialog, which the fake takes as Cancel.
  model.BrowseFrom();
  model.BrowseTo();
  EXPECT_EQ(dialog_.calls.size(), 2u);
  EXPECT_EQ(dialog_.calls[1].title, "Destination CSV (Comma Separated Value) File");
  EXPECT_EQ(view_[M::TextFileFrom].text, "in.txt");
  EXPECT_EQ(view_[M::TextFileTo].text, "out.csv");
  EXPECT_FALSE(view_[M::TextFileFrom].selection);
  EXPECT_FALSE(view_[M::TextFileTo].selection);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(WindowModelTest, BrowseDestinationTakesANewName) {
  Preset("FileName", "To", "old.csv");
  WindowModel& model = Open();
  // Neither the file nor its folder exists. A destination is taken all the same, where a source
  // would have been ignored.
  const std::string chosen = Path("not yet/there.csv");
  dialog_.answers.push_back(chosen);
  model.BrowseTo();
  EXPECT_EQ(dialog_.calls.at(0).title, "Destination CSV (Comma Separated Value) File");
  EXPECT_EQ(dialog_.calls.at(0).initialName, "old.csv");
  EXPECT_EQ(view_[M::TextFileTo].text, chosen);
  EXPECT_EQ(view_.SelectedText(M::TextFileTo), chosen);
  EXPECT_TRUE(boxes_.shown.empty());
}

// `vorbel FILE`: the file and its proposed name, over whatever was restored.
TEST_F(WindowModelTest, AFileHandedToTheProgramIsTheSource) {
  Preset("FileName", "From", "old.txt");
  Preset("FileName", "To", "old.csv");
  WindowModel& model = Open();
  // The file is not created here, so this way in takes the name without the check that browsing
  // and dropping make.
  model.StartWith(Path("sales 2024.tsv"));
  EXPECT_EQ(view_[M::TextFileFrom].text, Path("sales 2024.tsv"));
  EXPECT_EQ(view_[M::TextFileTo].text, Path("sales 2024.csv"));
  EXPECT_EQ(view_.SelectedText(M::TextFileFrom), Path("sales 2024.tsv"));
  EXPECT_TRUE(store_.writes.empty());
}

TEST_F(WindowModelTest, DroppedFilesActAsChosen) {
  WriteFile("drop.txt", "a\r\n");
  WindowModel& model = Open();
  // A drop on the window goes the way of a chosen source and proposes the destination as well; a
  // drop on the destination box changes that box only, even for a file that does not exist.
  model.FileDropped(Path("drop.txt"), DropTarget::Window);
  EXPECT_EQ(view_[M::TextFileFrom].text, Path("drop.txt"));
  EXPECT_EQ(view_[M::TextFileTo].text, Path("drop.csv"));
  model.FileDropped(Path("elsewhere.csv"), DropTarget::DestinationBox);
  EXPECT_EQ(view_[M::TextFileFrom].text, Path("drop.txt"));
  EXPECT_EQ(view_[M::TextFileTo].text, Path("elsewhere.csv"));
  // A dropped name without a file is ignored, as it is after browsing.
  model.FileDropped(Path("missing.txt"), DropTarget::Window);
  EXPECT_EQ(view_[M::TextFileFrom].text, Path("drop.txt"));
}

struct ConvertCase {
  const char* name;
  std::string source;
  const char* fieldDelimiter;
  const char* lineToRemove;
  const char* oldDestination;  // nullptr: none
  // The answer to the question about the old file. It is queued for every case and stays unused
  // where no old file is there.
  bool replace;
  RunOutcome outcome;
  Strings boxes;  // %out stands for the destination's name
  std::string csv;
  // The slash alone means that neither label was written, which is not the same as "0/0", where
  // the run had started.
  const char* figures;  // fields/lines, "/" while never shown
};

TEST_F(WindowModelTest, ConvertRunsEndToEnd) {
  // Split at CR LF with no line delimiter, so the default count of 3 makes two lines of three
  // fields.
  const std::string sixFields = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n";
  // Three ends are told apart. Completed and Stopped runs show figures and save the choices; an
  // Aborted one did not get that far and leaves the figures, the store and the disk as they were.
  // The 33,000 letters pass the limit of 32,000 characters for a field. Whole lines already
  // converted are kept only when there was no old CSV to protect.
  const ConvertCase cases[] = {
      {"completed",
       sixFields,
       "0",
       "",
       nullptr,
       true,
       RunOutcome::Completed,
       {},
       "a,b,c\r\nd,e,f\r\n",
       "6/2"},
      {"last line dropped",
       sixFields,
       "0",
       "-1",
       nullptr,
       true,
       RunOutcome::Completed,
       {},
       "a,b,c\r\n",
       "3/1"},
      {"replace accepted",
       sixFields,
       "0",
       "",
       "old",
       true,
       RunOutcome::Completed,
       {"ask: Replace existing file %out?"},
       "a,b,c\r\nd,e,f\r\n",
       "6/2"},
      {"replace declined",
       sixFields,
       "0",
       "",
       "old",
       false,
       RunOutcome::Aborted,
       {"ask: Replace existing file %out?"},
       "old",
       "/"},
      {"missing field delimiter",
       std::string(33000, 'x'),
       "6",
       "",
       nullptr,
       true,
       RunOutcome::Stopped,
       {"warn: Missing field delimiter. Line 1 has a field longer than 32000 characters. The "
        "destination was not created."},
       "<missing>",
       "0/0"},
      // A first run keeps the whole lines before a limit, and says so; an old
      // CSV stays as it was.
      {"a limit after whole lines",
       sixFields + std::string(33000, 'x'),
       "0",
       "",
       nullptr,
       true,
       RunOutcome::Stopped,
       {"warn: Missing field delimiter. Line 3 has a field longer than 32000 characters. The "
        "CSV holds the 2 lines before line 3."},
       "a,b,c\r\nd,e,f\r\n",
       "6/2"},
      {"a limit onto an old CSV",
       sixFields + std::string(33000, 'x'),
       "0",
       "",
       "old",
       true,
       RunOutcome::Stopped,
       {"ask: Replace existing file %out?",
        "warn: Missing field delimiter. Line 3 has a field longer than 32000 characters. The "
        "destination was left unchanged."},
       "old",
       "6/2"},
      {"refused line text",
       sixFields,
       "0",
       "x",
       nullptr,
       true,
       RunOutcome::Aborted,
       {"warn: Invalid line number (x)"},
       "<missing>",
       "/"},
  };
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.name);
    view_ = FakeView();
    boxes_ = FakeMessageBoxes();
    store_.Reset();
    // The folder is shared by all cases, so the CSV of the last one has to go, or the question
    // about replacing it would come up again.
    std::filesystem::remove(FsPath(Path("out.csv")));
    const std::string in = Path("in.txt");
    const std::string out = Path("out.csv");
    WriteFile("in.txt", c.source);
    if (c.oldDestination != nullptr) WriteFile("out.csv", c.oldDestination);
    Preset("FileName", "From", in);
    Preset("FileName", "To", out);
    Preset("InFile", "FieldDelimiter", c.fieldDelimiter);
    Preset("OutFile", "LineToRemove", c.lineToRemove);
    boxes_.answers.push_back(c.replace);
    WindowModel& model = Open();

    EXPECT_EQ(model.Convert(), c.outcome);
    Strings expectedBoxes = c.boxes;
    for (std::string& box : expectedBoxes) {
      // The name of the folder is random, so the table uses a mark of four characters that is
      // replaced here.
      if (const auto at = box.find("%out"); at != std::string::npos) box.replace(at, 4, out);
    }
    EXPECT_EQ(boxes_.shown, expectedBoxes);
    EXPECT_EQ(ReadFile("out.csv"), c.csv);
    EXPECT_EQ(view_[M::LbConvertedField].text + "/" + view_[M::LbConvertedLine].text, c.figures);
    // Checked after every kind of end: a run that stayed marked as running would turn the next
    // press of the button into a question about stopping.
    EXPECT_FALSE(model.Running());
    // A run refused or declined at the start must not save choices that were never used.
    if (c.outcome == RunOutcome::Aborted) {
      EXPECT_TRUE(store_.writes.empty());
    } else {
      EXPECT_EQ(store_.writes,
                (Strings{"FileName/From=" + in, "FileName/To=" + out,
                         std::string("InFile/FieldDelimiter=") + c.fieldDelimiter,
                         "InFile/LineDelimiter=0", "InFile/FieldPerLine=3", "OutFile/ForceDQ=0",
                         "OutFile/LineDelimiter=0", "OutFile/ColToRemove=",
                         std::string("OutFile/LineToRemove=") + c.lineToRemove,
                         "InFile/Separated=0", "InFile/Quoted=0", "OutFile/FieldDelimiter=0",
                         "OutFile/ByteOrderMark=0", "InFile/Encoding=0"}));
    }
  }
}

TEST_F(WindowModelTest, MessagesNameFilesAsTyped) {
  WriteFile("in.txt", "a\r\n");
  const std::string in = Path("in.txt");
  // The source is checked before the destination, so the last case needs a file that exists to get
  // that far. The single blank shows up between the two blanks of the sentence, three in a row.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "warn: No source file selected."},
      {" ", "warn: The file   does not exist."},
      {"r\xc3\xa9sum\xc3\xa9.txt", "warn: The file r\xc3\xa9sum\xc3\xa9.txt does not exist."},
      {in, "warn: No destination file selected."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    view_ = FakeView();
    boxes_ = FakeMessageBoxes();
    store_.Reset();
    WindowModel& model = Open();
    view_.Type(M::TextFileFrom, c.first);
    EXPECT_EQ(model.Convert(), RunOutcome::Aborted);
    EXPECT_EQ(boxes_.shown, Strings{c.second});
    EXPECT_TRUE(store_.writes.empty());
  }
}

TEST_F(WindowModelTest, AFailureOfThePlatformNamesTheFile) {
  WriteFile("in.txt", "a\r\n");
  // The folder is missing, so creating the new file fails in the platform and not in a check of
  // the model's own.
  const std::string out = Path("no such folder/out.csv");
  Preset("FileName", "From", Path("in.txt"));
  Preset("FileName", "To", out);
  WindowModel& model = Open();
  EXPECT_EQ(model.Convert(), RunOutcome::Aborted);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  // The message names the folder, because that is where the new file could not be made. Only this
  // part is compared: what follows is the platform's text and differs between systems and
  // languages.
  const std::string prefix = "warn: Cannot create a new file in " + Path("no such folder") + ": ";
  EXPECT_TRUE(boxes_.shown[0].starts_with(prefix)) << boxes_.shown[0];
  // The platform's own description follows the name.
  EXPECT_GT(boxes_.shown[0].size(), prefix.size());
}

TEST_F(WindowModelTest, AnAbortedRunKeepsThePreviousFigures) {
  WriteFile("in.txt", "a\r\nb\r\nc\r\n");
  Preset("FileName", "From", Path("in.txt"));
  Preset("FileName", "To", Path("out.csv"));
  WindowModel& model = Open();
  EXPECT_EQ(model.Convert(), RunOutcome::Completed);
  EXPECT_EQ(view_[M::LbConvertedField].text, "3");
  // Emptying the destination makes the second run fail its first checks.
  view_.Type(M::TextFileTo, "");
  // The first run saved its choices; clearing them lets the last check speak for the second run
  // alone.
  store_.writes.clear();
  EXPECT_EQ(model.Convert(), RunOutcome::Aborted);
  // The labels are cleared only once a run really starts, so the figures of the CSV that exists
  // stay readable.
  EXPECT_EQ(view_[M::LbConvertedField].text, "3");
  EXPECT_EQ(view_[M::LbConvertedLine].text, "1");
  EXPECT_TRUE(store_.writes.empty());
}

TEST_F(WindowModelTest, BoxesAtTheEndShowTheFinalFigures) {
  // The second block's yield comes too soon after the first to repaint, so
  // only the box itself can bring the figures up to date behind it.
  WriteFile("in.txt", "a\r\nb\r\nc\r\n" + std::string(503, '\0') + "d\r\ne\r\nf\r\nx");
  Preset("FileName", "From", Path("in.txt"));
  Preset("FileName", "To", Path("out.csv"));
  WindowModel& model = Open();
  Strings figuresBehindBoxes;
  // Reads the labels at the moment the box opens. Looking after the run would prove nothing, since
  // the figures are up to date by then in any case.
  boxes_.onWarn = [&] {
    figuresBehindBoxes.push_back(view_[M::LbConvertedField].text + "/" +
                                 view_[M::LbConvertedLine].text);
  };
  EXPECT_EQ(model.Convert(), RunOutcome::Completed);
  EXPECT_EQ(
      boxes_.shown,
      Strings{"warn: The text after the last field delimiter of the source was not converted."});
  EXPECT_EQ(figuresBehindBoxes, Strings{"6/2"});
}

// Stop, asked with what it does to the destination: Yes leaves an old file
// byte for byte and makes none where there was none, says so in one box,
// and the status keeps it with the bar back at its start; No goes on.
TEST_F(WindowModelTest, SecondConvertOffersToStop) {
  for (const bool existing : {false, true}) {
    for (const bool stop : {true, false}) {
      SCOPED_TRACE(std::string(stop ? "Yes stops" : "No goes on") +
                   (existing ? ", old destination" : ""));
      view_ = FakeView();
      boxes_ = FakeMessageBoxes();
      store_.Reset();
      std::filesystem::remove(FsPath(Path("big.csv")));
      if (existing) WriteFile("big.csv", "old,lines\r\n");
      // 100,000 times 20 bytes, two million in all, so the run is sure to be still going when the
      // window is pumped.
      WriteFile("big.txt", Repeat("alpha\r\nbeta\r\ngamma\r\n", 100000));
      Preset("FileName", "From", Path("big.txt"));
      Preset("FileName", "To", Path("big.csv"));
      WindowModel& model = Open();
      // Answers are used up in order: the question about the old file comes first, and only where
      // there is one, then the one about stopping.
      if (existing) boxes_.answers.push_back(true);
      boxes_.answers.push_back(stop);
      bool askedDuringRun = false;
      // Starts with a value on purpose: that it is empty afterwards shows that the second press
      // was made and started no run of its own.
      std::optional<RunOutcome> secondPress{RunOutcome::Completed};
      boxes_.onAsk = [&] { askedDuringRun = model.Running(); };
      // The second press comes from inside the first Convert, the way a click arrives while the
      // window is kept live.
      view_.onPump = [&] { secondPress = model.Convert(); };
      EXPECT_EQ(model.Convert(), stop ? RunOutcome::Stopped : RunOutcome::Completed);
      EXPECT_TRUE(askedDuringRun);
      EXPECT_EQ(secondPress, std::nullopt);
      Strings boxes;
      if (existing) boxes.push_back("ask: Replace existing file " + Path("big.csv") + "?");
      boxes.push_back(std::string("ask: Stop the conversion? ") +
                      (existing ? kStopKeepsTheOldFile : kStopMakesNoFile));
      const std::string fate =
          existing ? "The destination was left unchanged." : "The destination was not created.";
      if (stop) boxes.push_back("warn: Stopped. " + fate);
      EXPECT_EQ(boxes_.shown, boxes);
      const std::string full = Repeat("alpha,beta,gamma\r\n", 100000);
      if (stop) {
        // After a stop the file is there only if it was before; the half-written result must not
        // take its place.
        EXPECT_EQ(std::filesystem::exists(FsPath(Path("big.csv"))), existing);
        if (existing) {
          EXPECT_EQ(ReadFile("big.csv"), "old,lines\r\n");
        }
        EXPECT_EQ(view_[M::LbRunStatus].text, "Stopped. " + fate);
        EXPECT_EQ(view_[M::ProgressRead].value, 0);
        // The run cannot have reached the last line, so the label must show something less than
        // the full count.
        EXPECT_NE(view_[M::LbConvertedLine].text, "100000");
      } else {
        EXPECT_EQ(ReadFile("big.csv"), full);
        EXPECT_EQ(view_[M::LbRunStatus].text, kRunCompleted);
        EXPECT_EQ(view_[M::LbConvertedLine].text, "100000");
      }
      // A run that was stopped has used its choices, so they are saved just as after a complete
      // one.
      EXPECT_EQ(WrittenKeys(store_.writes), kWriteOrder);
      EXPECT_FALSE(view_.closed);
    }
  }
}

// The count of lines for a line from the bottom keeps the window live, and
// a stop there ends the run before the old CSV is touched.
TEST_F(WindowModelTest, AStopDuringTheCountKeepsTheOldDestination) {
  WriteFile("big.txt", Repeat("alpha\r\nbeta\r\ngamma\r\n", 100000));
  WriteFile("big.csv", "old,lines\r\n");
  Preset("FileName", "From", Path("big.txt"));
  Preset("FileName", "To", Path("big.csv"));
  // A line counted from the bottom can be found only once the number of lines is known, so the
  // source is read through once before the main pass.
  Preset("OutFile", "LineToRemove", "-1");
  WindowModel& model = Open();
  boxes_.answers = {true, true};  // replace it; then stop
  bool counting = false;
  view_.onPump = [&] {
    // No figure is shown while the lines are counted, so an empty label tells that the pump came
    // in that first pass.
    counting = view_[M::LbConvertedLine].text.empty();
    model.Convert();
  };
  // Aborted and not Stopped, because the main pass had not begun. The user reads the same message
  // either way.
  EXPECT_EQ(model.Convert(), RunOutcome::Aborted);
  EXPECT_TRUE(counting) << "the first pump came before the main pass";
  EXPECT_EQ(boxes_.shown, (Strings{"ask: Replace existing file " + Path("big.csv") + "?",
                                   "ask: Stop the conversion? " + std::string(kStopKeepsTheOldFile),
                                   "warn: Stopped. The destination was left unchanged."}));
  EXPECT_EQ(ReadFile("big.csv"), "old,lines\r\n");
}

TEST_F(WindowModelTest, ClosingDuringARunAsksAsASecondConvertDoes) {
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "Yes stops and closes" : "No goes on");
    view_ = FakeView();
    boxes_ = FakeMessageBoxes();
    store_.Reset();
    WriteFile("big.csv", "old,lines\r\n");
    WriteFile("big.txt", Repeat("a\r\nb\r\nc\r\n", 200000));
    Preset("FileName", "From", Path("big.txt"));
    Preset("FileName", "To", Path("big.csv"));
    WindowModel& model = Open();
    // Without a run the answer is simply yes and no box appears. This is checked first, before the
    // answers for the run are queued.
    EXPECT_TRUE(model.CloseRequested());  // no run: the window just closes
    EXPECT_TRUE(boxes_.shown.empty());
    boxes_.answers = {true, stop};
    bool mayClose = true;
    // The request is refused whatever the user answers, since files are still open. After a Yes
    // the model closes the window itself once the run has wound up, which the view records.
    view_.onPump = [&] { mayClose = model.CloseRequested(); };
    EXPECT_EQ(model.Convert(), stop ? RunOutcome::Stopped : RunOutcome::Completed);
    EXPECT_FALSE(mayClose);
    Strings boxes = {
        "ask: Replace existing file " + Path("big.csv") + "?",
        "ask: Stop the conversion and close the window? " + std::string(kStopKeepsTheOldFile)};
    if (stop) boxes.emplace_back("warn: Stopped. The destination was left unchanged.");
    EXPECT_EQ(boxes_.shown, boxes);
    EXPECT_EQ(view_.closed, stop);
    if (stop) {
      // Nothing saved; the old file whole.
      EXPECT_TRUE(store_.writes.empty());
      EXPECT_EQ(ReadFile("big.csv"), "old,lines\r\n");
    } else {
      EXPECT_EQ(ReadFile("big.csv"), Repeat("a,b,c\r\n", 200000));
      EXPECT_EQ(WrittenKeys(store_.writes), kWriteOrder);
    }
    // Both files are closed: they can be removed, and no new file is left.
    EXPECT_TRUE(std::filesystem::remove(FsPath(Path("big.csv"))));
    EXPECT_TRUE(std::filesystem::remove(FsPath(Path("big.txt"))));
    for (const auto& entry : std::filesystem::directory_iterator(FsPath(Path(".")))) {
      // The extension of the file a run writes to before it takes the destination's place; one
      // left over would litter the user's folder.
      EXPECT_NE(entry.path().extension(), ".vorbel-new") << entry.path();
    }
  }
}

TEST_F(WindowModelTest, ARunHoldsItsChoicesAndConvertReadsStop) {
  // Every field is ended by a tab, the last of a line too, which suits the stored choices: the
  // separated box is off.
  WriteFile("big.txt", Repeat("a\tb\tc\t\n", 1000));
  Preset("FileName", "From", Path("big.txt"));
  Preset("FileName", "To", Path("big.csv"));
  Preset("InFile", "FieldDelimiter", "7");  // TAB (9)
  Preset("InFile", "LineDelimiter", "4");   // LF: the field count disabled by the enable rule
  WriteFile("other.txt", "x\r\n");
  WindowModel& model = Open();
  EXPECT_EQ(view_[M::CmdConvert].text, "");  // the view shows the table's caption
  // Remembered for each control, since they were not all enabled to begin with: the line delimiter
  // has switched the field count off.
  std::map<M, bool> before;
  for (const MainControlRow& row : MainControls()) before[row.id] = view_[row.id].enabled;
  std::vector<M> liveDuringRun;
  std::string captionDuringRun;
  // Runs during the conversion: first it notes what is enabled and what the button says, then it
  // sends input that a view could still deliver late.
  view_.onPump = [&] {
    for (const MainControlRow& row : MainControls()) {
      if (view_[row.id].enabled) liveDuringRun.push_back(row.id);
    }
    captionDuringRun = view_[M::CmdConvert].text;
    // Input that slips through changes nothing.
    model.FileDropped(Path("other.txt"), DropTarget::Window);
    model.FileDropped(Path("other.csv"), DropTarget::DestinationBox);
    // An answer is ready, so the source would change if browsing got as far as the dialog.
    dialog_.answers.push_back(Path("other.txt"));
    model.BrowseFrom();
    model.StepFieldPerLine(StepKey::Up);
  };
  EXPECT_EQ(model.Convert(), RunOutcome::Completed);
  EXPECT_EQ(captionDuringRun, "&Stop");
  // Convert and "?", the controls that never take input, and the preview
  // grid, which only shows.
  std::vector<M> expectedLive;
  // Walks the same table in the same order as the pump did, because the two lists are compared
  // position by position.
  for (const MainControlRow& row : MainControls()) {
    if (row.kind == ControlKind::Label || row.kind == ControlKind::Frame ||
        row.kind == ControlKind::ProgressBar || row.kind == ControlKind::Grid ||
        row.id == M::CmdConvert || row.id == M::CmdAbout) {
      expectedLive.push_back(row.id);
    }
  }
  EXPECT_EQ(liveDuringRun, expectedLive);
  EXPECT_TRUE(dialog_.calls.empty());
  EXPECT_EQ(view_[M::TextFileFrom].text, Path("big.txt"));
  EXPECT_EQ(view_[M::TextFileTo].text, Path("big.csv"));
  // The saved name is that of the file the run read, so the dropped one has not slipped in there
  // either.
  EXPECT_EQ(store_.writes.at(0), "FileName/From=" + Path("big.txt"));
  // Afterwards each control is as it was, the enable rule's included.
  EXPECT_EQ(view_[M::CmdConvert].text, "&Convert");
  for (const MainControlRow& row : MainControls()) {
    // Compared with the state noted before the run and not with "enabled": switching everything on
    // at the end would wrongly free the field count.
    EXPECT_EQ(view_[row.id].enabled, before[row.id]) << row.name;
  }
  EXPECT_FALSE(view_[M::TextFieldPerLine].enabled);
}

// Reads the source in blocks with the clock moving a second per look.
TEST_F(WindowModelTest, ProgressMovesWithTheSourceReadAndEndsFull) {
  WriteFile("big.txt", Repeat("alpha\r\nbeta\r\ngamma\r\n", 100000));
  Preset("FileName", "From", Path("big.txt"));
  Preset("FileName", "To", Path("big.csv"));
  WindowModel& model = Open();
  clock_.step = std::chrono::seconds(1);
  Strings timeLeft;
  int pumpsSeen = 0;
  // Puts itself back on each pump so that it goes on watching until the run ends. It has to be a
  // named std::function for that, captured by reference.
  std::function<void()> watch = [&] {
    ++pumpsSeen;
    if (!view_[M::LbTimeLeft].text.empty()) timeLeft.push_back(view_[M::LbTimeLeft].text);
    view_.onPump = watch;
  };
  view_.onPump = watch;
  EXPECT_EQ(model.Convert(), RunOutcome::Completed);
  // The checks below need several looks at the bar, so a run that hardly yielded ends the test
  // here.
  ASSERT_GT(pumpsSeen, 3);
  const std::vector<int>& shown = view_.progressShown;
  ASSERT_FALSE(shown.empty());
  // The bar may stand still between two looks but must not go back.
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_LT(shown.front(), 100);
  // At least three values strictly between empty and full, so a bar that only jumps from one end
  // to the other fails.
  EXPECT_GT(std::count_if(shown.begin(), shown.end(), [](int v) { return v > 0 && v < 1000; }), 2);
  EXPECT_EQ(shown.back(), kProgressFull);
  // The time left comes only after a few seconds, and goes once the run is over.
  ASSERT_FALSE(timeLeft.empty());
  // Fewer texts than pumps means that the first pumps showed no estimate yet.
  EXPECT_LT(static_cast<int>(timeLeft.size()), pumpsSeen);
  EXPECT_TRUE(timeLeft.front().starts_with("Time left: ")) << timeLeft.front();
  EXPECT_EQ(view_[M::LbTimeLeft].text, "");
}

TEST_F(WindowModelTest, AStoppedRunLeavesTheBarWhereItStopped) {
  WriteFile("big.txt", Repeat("alpha\r\nbeta\r\ngamma\r\n", 100000));
  Preset("FileName", "From", Path("big.txt"));
  Preset("FileName", "To", Path("big.csv"));
  WindowModel& model = Open();
  // No answer is queued; the outcome checked next shows that the question was taken as a Yes.
  view_.onPump = [&] { model.Convert(); };  // a second press, and Yes
  EXPECT_EQ(model.Convert(), RunOutcome::Stopped);
  ASSERT_FALSE(view_.progressShown.empty());
  // The last value shown during the run stays below full, so a stop cannot look like a finished
  // conversion.
  EXPECT_LT(view_.progressShown.back(), kProgressFull);
}

// A codec that groups as a German desktop does.
class GroupingCodec final : public TextCodec {
 public:
  std::string TextFromCount(std::int64_t count) const override {
    // The grouping is a string of bytes in the manner of the C library's locale data: each byte is
    // the size of a group, counted from the right.
    return GroupDigits(count, ".", "\3");
  }
};

TEST_F(WindowModelTest, FiguresAreGroupedAsTheCodecSays) {
  // 3000 fields at the default of three per line make 1000 lines, so both figures are long enough
  // to be grouped.
  WriteFile("in.txt", Repeat("a\r\n", 3000));
  Preset("FileName", "From", Path("in.txt"));
  Preset("FileName", "To", Path("out.csv"));
  const GroupingCodec codec;
  model_ = std::make_unique<WindowModel>(
      view_, store_, WindowSeams{&dialog_, &boxes_, nullptr, nullptr, &clock_, &codec});
  model_->Load();
  EXPECT_EQ(model_->Convert(), RunOutcome::Completed);
  EXPECT_EQ(view_[M::LbConvertedField].text, "3.000");
  EXPECT_EQ(view_[M::LbConvertedLine].text, "1.000");
}

TEST(GroupDigits, GroupsFromTheRight) {
  // The last size repeats, so "\3\2" splits 123456789 into 789, then 56, 34 and 12. Without a
  // separator or without sizes nothing is grouped. The sign is no digit: -123 gets no separator
  // after it. The longest number is cut into pieces in the source because a hex escape would
  // otherwise take the digits after it as its own.
  const std::tuple<std::int64_t, const char*, const char*, const char*> cases[] = {
      {0, ",", "\3", "0"},
      {999, ",", "\3", "999"},
      {1000, ",", "\3", "1,000"},
      {1234567, ",", "\3", "1,234,567"},
      {-1234567, ",", "\3", "-1,234,567"},
      {-123, ",", "\3", "-123"},
      {1234567, "", "", "1234567"},
      {1234567, ",", "", "1234567"},
      {123456789, ",", "\3\2", "12,34,56,789"},  // as in India
      {9223372036854775807, "\xc2\xa0", "\3",
       "9\xc2\xa0"
       "223\xc2\xa0"
       "372\xc2\xa0"
       "036\xc2\xa0"
       "854\xc2\xa0"
       "775\xc2\xa0"
       "807"},
      {1234567, ",", "\3\177", "1234,567"},  // CHAR_MAX: no further groups
  };
  for (const auto& [count, separator, grouping, shown] : cases) {
    EXPECT_EQ(GroupDigits(count, separator, grouping), shown) << count;
  }
}

TEST(TimeLeftText, MinutesAndSecondsOrHours) {
  using std::chrono::milliseconds;
  // Parts of a second are rounded up, so 1 ms still shows 0:01, and 62,001 ms count as 63 seconds,
  // 1:03. 3723 seconds are 1:02:03: the hours appear only when there are any. An estimate below
  // zero shows as 0:00.
  const std::pair<milliseconds, const char*> cases[] = {
      {milliseconds(0), "Time left: 0:00"},        {milliseconds(1), "Time left: 0:01"},
      {milliseconds(42000), "Time left: 0:42"},    {milliseconds(62001), "Time left: 1:03"},
      {milliseconds(3599000), "Time left: 59:59"}, {milliseconds(3723000), "Time left: 1:02:03"},
      {milliseconds(-5), "Time left: 0:00"},
  };
  for (const auto& [left, shown] : cases) EXPECT_EQ(TimeLeftText(left), shown);
}

TEST_F(WindowModelTest, FieldCountKeysStepTheSpinner) {
  WindowModel& model = Open();
  using K = StepKey;
  // Arrows move by 1 and the page keys by 10, both held within the range: 3 + 10 is 13, back to 3,
  // and 3 - 10 stops at 0.
  const std::pair<K, const char*> steps[] = {{K::Up, "4"},       {K::Down, "3"},
                                             {K::PageUp, "13"},  {K::PageDown, "3"},
                                             {K::PageDown, "0"}, {K::Down, "0"}};
  for (const auto& [key, shown] : steps) {
    model.StepFieldPerLine(key);
    EXPECT_EQ(view_[M::TextFieldPerLine].text, shown);
    // The box and the spinner must move together, as the box feeds the conversion and the spinner
    // is what gets saved.
    EXPECT_EQ(std::to_string(view_[M::SpinFieldPerLine].value), shown);
  }
  view_.SetSpinValue(M::SpinFieldPerLine, 995);
  // 995 + 10 would be 1005; the step ends at the upper limit of 999 and is not refused.
  model.StepFieldPerLine(K::PageUp);
  EXPECT_EQ(view_[M::TextFieldPerLine].text, "999");
  // Disabled with a line delimiter, the box takes no keys.
  view_.SelectIndex(M::CbInLineDelimiter, 1);
  model.InLineDelimiterSelected(1);
  model.StepFieldPerLine(StepKey::Down);
  EXPECT_EQ(view_[M::TextFieldPerLine].text, "999");
}

TEST_F(WindowModelTest, YieldsRepaintAtMostOncePerInterval) {
  WindowModel& model = Open();
  // Reporting only remembers the figures; they reach the labels with the next repaint.
  model.ReportConvertedFields(12);
  model.ReportConvertedLines(4);
  // The first yield always repaints, with the figures as they stand.
  model.YieldToWindow();
  EXPECT_EQ(view_.pumps, 1);
  EXPECT_EQ(view_[M::LbConvertedField].text, "12");
  EXPECT_EQ(view_[M::LbConvertedLine].text, "4");
  // A clock that stands still lets no further repaint through.
  for (int i = 0; i < 10 * kBlocksPerClockCheck; ++i) model.YieldToWindow();
  EXPECT_EQ(view_.pumps, 1);
  // Once the interval has passed, the next look at the clock repaints.
  clock_.step = kYieldInterval;
  for (int i = 0; i < 10 * kBlocksPerClockCheck; ++i) model.YieldToWindow();
  // Each of the ten looks now finds one interval gone and repaints once: 1 + 10 = 11.
  EXPECT_EQ(view_.pumps, 11);
}

TEST_F(WindowModelTest, SaveChoicesWritesTheControlsInOrder) {
  WindowModel& model = Open();
  view_.Type(M::TextFileFrom, " a b ");
  view_.SelectIndex(M::CbInFieldDelimiter, 6);
  view_.SelectIndex(M::CbInLineDelimiter, 3);
  // The spinner and the box are set apart on purpose, 42 against 7, to show which of the two is
  // saved.
  view_.SetSpinValue(M::SpinFieldPerLine, 42);
  view_.SetText(M::TextFieldPerLine, "7");  // the spinner's value is saved, not the box
  view_.SetChecked(M::CheckForceDQ, true);
  view_.SelectIndex(M::CbOutLineDelimiter, 1);
  view_.Type(M::TextLineToRemove, "F1=x");
  view_.SetChecked(M::CheckQuoted, true);
  view_.SelectIndex(M::CbOutFieldDelimiter, 1);
  view_.SetChecked(M::CheckByteOrderMark, true);
  model.SaveChoices();
  EXPECT_EQ(store_.writes,
            (Strings{"FileName/From= a b ", "FileName/To=", "InFile/FieldDelimiter=6",
                     "InFile/LineDelimiter=3", "InFile/FieldPerLine=42", "OutFile/ForceDQ=1",
                     "OutFile/LineDelimiter=1", "OutFile/ColToRemove=", "OutFile/LineToRemove=F1=x",
                     "InFile/Separated=0", "InFile/Quoted=1", "OutFile/FieldDelimiter=1",
                     "OutFile/ByteOrderMark=1", "InFile/Encoding=0"}));
  // The next start shows the same.
  FakeView next;
  RecordingStore reopened;
  // Only the entries are taken over, so the second window starts from what was saved and from
  // nothing the first one had in memory.
  reopened.entries = store_.entries;
  WindowModel again(next, reopened,
                    WindowSeams{&dialog_, &boxes_, nullptr, nullptr, &clock_, nullptr});
  again.Load();
  EXPECT_EQ(next[M::TextFileFrom].text, " a b ");
  EXPECT_EQ(next[M::CbInFieldDelimiter].selected, 6);
  EXPECT_EQ(next[M::CbInLineDelimiter].selected, 3);
  EXPECT_EQ(next[M::SpinFieldPerLine].value, 42);
  EXPECT_EQ(next[M::TextFieldPerLine].text, "42");
  // Not stored as such: it follows again from the restored line delimiter, index 3.
  EXPECT_FALSE(next[M::SpinFieldPerLine].enabled);
  EXPECT_TRUE(next[M::CheckForceDQ].checked);
  EXPECT_EQ(next[M::CbOutLineDelimiter].selected, 1);
  EXPECT_EQ(next[M::TextLineToRemove].text, "F1=x");
  EXPECT_TRUE(next[M::CheckQuoted].checked);
  EXPECT_EQ(next[M::CbOutFieldDelimiter].selected, 1);
  EXPECT_TRUE(next[M::CheckByteOrderMark].checked);
}

TEST_F(WindowModelTest, SeparatedCountsOnlyWithALineDelimiter) {
  WindowModel& model = Open();
  view_.SetChecked(M::CheckSeparated, true);
  // The box stays ticked on the screen; the options alone leave it out while there is no line
  // delimiter.
  EXPECT_FALSE(model.OptionsFromControls().separated);  // "None": the box has no effect
  view_.SelectIndex(M::CbInLineDelimiter, 4);
  model.InLineDelimiterSelected(4);
  EXPECT_TRUE(model.OptionsFromControls().separated);
  view_.SetChecked(M::CheckSeparated, false);
  EXPECT_FALSE(model.OptionsFromControls().separated);
}

TEST_F(WindowModelTest, SeparatedIsRememberedAsTheTenthEntry) {
  WindowModel& model = Open();
  view_.SetChecked(M::CheckSeparated, true);
  model.SaveChoices();
  ASSERT_EQ(store_.writes.size(), 14u);
  // The tenth place is index 9, after the nine entries that "OutFile/LineToRemove" ends.
  EXPECT_EQ(store_.writes.at(9), "InFile/Separated=1");
  // Copied out before Reset, which would throw the entries away together with the recorded writes.
  const auto entries = store_.entries;
  store_.Reset();
  store_.entries = entries;
  view_ = FakeView();
  Open();
  EXPECT_TRUE(view_[M::CheckSeparated].checked);
}

// A store saved before the separated files came holds nine entries; it
// loads into the same controls, and the new box reads as off.
TEST_F(WindowModelTest, AStoreOfNineEntriesLoadsUnchanged) {
  const std::pair<const char*, const char*> nine[] = {
      {"FileName/From", "in.txt"},   {"FileName/To", "out.csv"},   {"InFile/FieldDelimiter", "6"},
      {"InFile/LineDelimiter", "4"}, {"InFile/FieldPerLine", "5"}, {"OutFile/LineDelimiter", "3"},
      {"OutFile/ForceDQ", "1"},      {"OutFile/ColToRemove", "2"}, {"OutFile/LineToRemove", "-1"}};
  for (const auto& [entry, text] : nine) {
    const std::string name = entry;
    // Splits the name at the slash into section and key, the way the store takes them.
    Preset(name.substr(0, name.find('/')), name.substr(name.find('/') + 1), text);
  }
  WindowModel& model = Open();
  // The entries that are missing are asked for like the others; their defaults come from the
  // model.
  EXPECT_EQ(store_.reads, kReadOrder);
  EXPECT_EQ(view_[M::TextFileFrom].text, "in.txt");
  EXPECT_EQ(view_[M::TextFileTo].text, "out.csv");
  EXPECT_EQ(view_[M::CbInFieldDelimiter].selected, 6);
  EXPECT_EQ(view_[M::CbInFieldDelimiter].items[6], "ETX (3)");
  EXPECT_EQ(view_[M::CbInLineDelimiter].selected, 4);
  EXPECT_EQ(view_[M::SpinFieldPerLine].value, 5);
  EXPECT_EQ(view_[M::CbOutLineDelimiter].selected, 3);
  EXPECT_TRUE(view_[M::CheckForceDQ].checked);
  EXPECT_EQ(view_[M::TextColToRemove].text, "2");
  EXPECT_EQ(view_[M::TextLineToRemove].text, "-1");
  EXPECT_FALSE(view_[M::CheckSeparated].checked);
  // Off but enabled, since the stored line delimiter 4 makes the box count.
  EXPECT_TRUE(view_[M::CheckSeparated].enabled);
  EXPECT_FALSE(view_[M::CheckQuoted].checked);
  EXPECT_EQ(view_[M::CbOutFieldDelimiter].selected, 0);
  EXPECT_FALSE(view_[M::CheckByteOrderMark].checked);
  const ConversionOptions options = model.OptionsFromControls();
  EXPECT_EQ(options.inFieldDelimiter, (DelimiterPair{3, 0}));
  EXPECT_EQ(options.inLineDelimiter, (DelimiterPair{10, 0}));
  EXPECT_FALSE(options.separated);
  EXPECT_FALSE(options.quoted);
  EXPECT_EQ(options.outFieldDelimiter, ',');
  EXPECT_FALSE(options.byteOrderMark);
  // Old settings are not rewritten when they are loaded; that waits for a run or for an explicit
  // save.
  EXPECT_TRUE(store_.writes.empty());
}

struct NewDelimiterCase {
  const char* name;
  const char* fieldDelimiter;  // index in the list
  const char* lineDelimiter;
  // "0" means that each field is ended by the delimiter, the last one of a line included; "1"
  // means that it stands only between fields.
  const char* separated;
  std::string source;
  std::string csv;
  const char* figures;
};

TEST_F(WindowModelTest, AppendedFieldDelimitersConvertEndToEnd) {
  // The same bytes mean different things in the two modes. Separated, "a;b;" has a third field
  // that is empty, and the last line counts although no line end follows it: 3 + 3 fields, 2
  // lines. Ended, "a;b;c;" has just three fields. With no line delimiter the six tabs are cut by
  // the default count of 3.
  const NewDelimiterCase cases[] = {
      {"tab, every field ended", "7", "4", "0", "Name\tCity\t\nOrrin\tOslo\t\n",
       "Name,City\r\nOrrin,Oslo\r\n", "4/2"},
      {"semicolon, every field ended", "8", "1", "0", "a;b;c;\r\nd;e;f;\r\n", "a,b,c\r\nd,e,f\r\n",
       "6/2"},
      {"comma", "9", "4", "0", "1,2,\n", "1,2\r\n", "2/1"},
      {"pipe", "10", "4", "0", "x|y z|\n", "x,y z\r\n", "2/1"},
      {"tab separated", "7", "4", "1", "Name\tCity\nOrrin\tOslo\n", "Name,City\r\nOrrin,Oslo\r\n",
       "4/2"},
      {"semicolon separated, empty fields, no line end at the end", "8", "1", "1", "a;b;\r\nd;;f",
       "a,b,\r\nd,,f\r\n", "6/2"},
      {"comma separated", "9", "4", "1", "x,y\n", "x,y\r\n", "2/1"},
      {"pipe separated", "10", "4", "1", "p|q|r\n", "p,q,r\r\n", "3/1"},
      {"tab with no line delimiter", "7", "0", "0", "a\tb\tc\td\te\tf\t", "a,b,c\r\nd,e,f\r\n",
       "6/2"},
  };
  for (const NewDelimiterCase& c : cases) {
    SCOPED_TRACE(c.name);
    view_ = FakeView();
    boxes_ = FakeMessageBoxes();
    store_.Reset();
    std::filesystem::remove(FsPath(Path("out.csv")));
    WriteFile("in.txt", c.source);
    Preset("FileName", "From", Path("in.txt"));
    Preset("FileName", "To", Path("out.csv"));
    Preset("InFile", "FieldDelimiter", c.fieldDelimiter);
    Preset("InFile", "LineDelimiter", c.lineDelimiter);
    Preset("InFile", "Separated", c.separated);
    WindowModel& model = Open();
    EXPECT_EQ(model.Convert(), RunOutcome::Completed);
    // No box at all: the mode that fits the file must not leave a warning about text that was not
    // converted.
    EXPECT_EQ(boxes_.shown, Strings{});
    EXPECT_EQ(ReadFile("out.csv"), c.csv);
    EXPECT_EQ(view_[M::LbConvertedField].text + "/" + view_[M::LbConvertedLine].text, c.figures);
    EXPECT_EQ(store_.writes.at(2), std::string("InFile/FieldDelimiter=") + c.fieldDelimiter);
    // The places of the saved entries are fixed, so index 2 is the field delimiter and 9 the
    // separated box.
    EXPECT_EQ(store_.writes.at(9), std::string("InFile/Separated=") + c.separated);
  }
}

// The exports the quoted fields box is for, end to end: a spreadsheet's tab
// export with a cell of two lines, and a semicolon CSV with a semicolon in
// quotes; without the box the same files are split where the quotes are.
TEST_F(WindowModelTest, QuotedExportsConvertEndToEnd) {
  struct QuotedCase {
    const char* name;
    const char* fieldDelimiter;
    const char* quoted;
    std::string source;
    std::string csv;
    const char* figures;
    // Empty unless a case says otherwise, so the two that read well expect no message.
    Strings boxes = {};
  };
  const std::string tabs = "Name\tNote\r\nOrrin\t\"line one\r\nline two\"\r\n";
  const std::string semicolons = "Name;City\r\n\"Vask; Orrin\";Oslo\r\n";
  // With the box off the semicolon inside the quotes splits the name, which gives 2 + 3 = 5
  // fields, and the quotes are kept as data and doubled in the CSV. With it on, the quotes go;
  // "Vask; Orrin" needs none in a CSV with commas, while the note of two lines is quoted again for
  // its line break.
  const QuotedCase cases[] = {
      {"tab export", "7", "1", tabs, "Name,Note\r\nOrrin,\"line one\r\nline two\"\r\n", "4/2"},
      {"semicolon CSV", "8", "1", semicolons, "Name,City\r\nVask; Orrin,Oslo\r\n", "4/2"},
      {"semicolon CSV, box off",
       "8",
       "0",
       semicolons,
       "Name,City\r\n\"\"\"Vask\",\" Orrin\"\"\",Oslo\r\n",
       "5/2",
       // The run says the CSV looks wrong, and which box reads it.
       {"warn: Line 2 does not have the 2 fields the other lines have.\n\nFields are in double "
        "quotes; are they quoted? Tick 'Fields may be in double quotes'."}},
  };
  for (const QuotedCase& c : cases) {
    SCOPED_TRACE(c.name);
    view_ = FakeView();
    boxes_ = FakeMessageBoxes();
    store_.Reset();
    std::filesystem::remove(FsPath(Path("out.csv")));
    WriteFile("in.txt", c.source);
    Preset("FileName", "From", Path("in.txt"));
    Preset("FileName", "To", Path("out.csv"));
    Preset("InFile", "FieldDelimiter", c.fieldDelimiter);
    Preset("InFile", "LineDelimiter", "1");
    Preset("InFile", "Separated", "1");
    Preset("InFile", "Quoted", c.quoted);
    WindowModel& model = Open();
    // The wrong reading still completes. It is the message that tells the user, not the outcome.
    EXPECT_EQ(model.Convert(), RunOutcome::Completed);
    EXPECT_EQ(boxes_.shown, c.boxes);
    EXPECT_EQ(ReadFile("out.csv"), c.csv);
    EXPECT_EQ(view_[M::LbConvertedField].text + "/" + view_[M::LbConvertedLine].text, c.figures);
    EXPECT_EQ(store_.writes.at(10), std::string("InFile/Quoted=") + c.quoted);
  }
}

// A code page of one byte per character, as the Windows view's codec has.
class Latin1Codec final : public TextCodec {
 public:
  // Turns UTF-8 into one byte per character for the letters from U+00C0 to U+00FF, whose first
  // byte is 0xC3. For the u with two dots, C3 BC, the second byte gives BC + 40 = FC. All other
  // bytes pass through one by one, so other letters are not converted.
  std::string BytesFromText(std::string_view text) const override {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
      const auto lead = static_cast<unsigned char>(text[at]);
      // The check of the length keeps a text that ends in a lone 0xC3 from being read past its
      // end.
      if (lead == 0xC3 && at + 1 < text.size()) {
        bytes += static_cast<char>(static_cast<unsigned char>(text[++at]) + 0x40);
      } else {
        bytes += static_cast<char>(lead);
      }
    }
    return bytes;
  }
};

// A spreadsheet's Unicode text: UTF-16 with its mark, tabs and CR LF. The
// window reads it by its mark, says so, writes the CSV with the UTF-8 mark
// and the chosen delimiter, and hands the removal texts over in UTF-8 where
// the source is UTF-8 text, in the code page where it is not.
TEST_F(WindowModelTest, SourcesAreReadByTheirMarkAndFilteredInTheirEncoding) {
  // The mark FF FE, then each unit with its low byte first, which is what makes the text
  // little-endian. The emoji takes two units and must come out as one UTF-8 character of four
  // bytes.
  std::string wide = "\xFF\xFE";
  for (const char16_t unit :
       std::u16string_view(u"Name\tCity\r\nJos\u00e9\tM\u00fcnchen\r\n\U0001F600\tZ\r\n")) {
    wide += static_cast<char>(unit & 0xFF);
    wide += static_cast<char>(unit >> 8);
  }
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string source;
    bool bom;
    // Each expected CSV lacks the line with the city's name, so it shows that the filter matched
    // in the source's own encoding: UTF-8 in the first two cases and the single byte FC in the
    // third.
    std::string csv;
    const char* shown;
    Strings boxes;
  } cases[] = {
      {"UTF-16LE",
       wide,
       false,
       mark + "Name;City\r\n\xF0\x9F\x98\x80;Z\r\n",
       "Source read as UTF-16LE",
       {}},
      {"UTF-8 without a mark",
       "Name\tCity\r\nM\xC3\xBCnchen\tX\r\nY\tZ\r\n",
       false,
       "Name;City\r\nY;Z\r\n",
       "",
       {"warn: " + std::string(kUtf8WithoutMark)}},
      {"the code page",
       "Name\tCity\r\nM\xFCnchen\tX\r\nY\tZ\r\n",
       false,
       "Name;City\r\nY;Z\r\n",
       "",
       {}},
  };
  const Latin1Codec codec;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_ = FakeView();
    store_.Reset();
    boxes_.shown.clear();
    std::filesystem::remove(FsPath(Path("out.csv")));
    WriteFile("in.txt", c.source);
    model_ = std::make_unique<WindowModel>(
        view_, store_, WindowSeams{&dialog_, &boxes_, nullptr, nullptr, &clock_, &codec});
    model_->Load();
    view_.Type(M::TextFileFrom, Path("in.txt"));
    view_.Type(M::TextFileTo, Path("out.csv"));
    view_.SelectIndex(M::CbInFieldDelimiter, 7);  // TAB (9)
    view_.SelectIndex(M::CbInLineDelimiter, 1);   // CR LF
    view_.SetChecked(M::CheckSeparated, true);
    // Tells the model of the line delimiter set in the view, after which the separated box counts.
    model_->InLineDelimiterSelected(1);
    view_.SelectIndex(M::CbOutFieldDelimiter, 1);  // semicolon
    view_.SetChecked(M::CheckByteOrderMark, c.bom);
    // The name is looked for in the first field and in the second, because the sources do not have
    // it in the same column.
    view_.Type(M::TextLineToRemove, "F2=M\xC3\xBCnchen,F1=M\xC3\xBCnchen");
    EXPECT_EQ(model_->Convert(), RunOutcome::Completed);
    EXPECT_EQ(boxes_.shown, c.boxes);
    EXPECT_EQ(ReadFile("out.csv"), c.csv);
    EXPECT_EQ(view_[M::LbSourceEncoding].text, c.shown);
    // The box is saved as ticked, not the mark a UTF-16 source always gets.
    EXPECT_EQ(store_.writes.at(11), "OutFile/FieldDelimiter=1");
    // All three cases save "0", even the first, whose CSV was written with a mark.
    EXPECT_EQ(store_.writes.at(12), std::string("OutFile/ByteOrderMark=") + (c.bom ? "1" : "0"));
  }
}

// How the user names a source, each the way a view forwards it.
struct SourceWay {
  const char* name;
  // Gets the dialog and the view as well as the model, so one table can cover a queued answer, a
  // direct call and typing.
  std::function<void(WindowModel&, FakeFileDialog&, FakeView&, const std::string&)> choose;
};

const SourceWay kSourceWays[] = {
    {"Browse",
     [](WindowModel& model, FakeFileDialog& dialog, FakeView&, const std::string& path) {
       dialog.answers.push_back(path);
       model.BrowseFrom();
     }},
    {"drop", [](WindowModel& model, FakeFileDialog&, FakeView&,
                const std::string& path) { model.FileDropped(path, DropTarget::Window); }},
    {"typed",
     [](WindowModel& model, FakeFileDialog&, FakeView& view, const std::string& path) {
       // Letter by letter: the name names no file until it is whole.
       for (std::size_t length = 1; length <= path.size(); ++length) {
         view.Type(M::TextFileFrom, path.substr(0, length));
         model.ChoiceChanged();
       }
     }},
};

// The confidence, the encoding, the figures and the bar spoke of the last
// source; read beside the next one they would mislead.
TEST_F(WindowModelTest, ANewSourceClearsWhatBelongedToTheLastOne) {
  // A source in UTF-16 with its mark, so that the run also fills the label of the encoding, which
  // stays empty for plain text.
  std::string wide = "\xFF\xFE";
  for (const char16_t unit : std::u16string_view(u"Name\tCity\r\nVask\tOslo\r\n")) {
    wide += static_cast<char>(unit & 0xFF);
    wide += static_cast<char>(unit >> 8);
  }
  const std::vector<M> labels = {M::LbDetection, M::LbSourceEncoding, M::LbConvertedField,
                                 M::LbConvertedLine, M::LbRunStatus};
  for (const SourceWay& way : kSourceWays) {
    SCOPED_TRACE(way.name);
    view_ = FakeView();
    store_.Reset();
    std::filesystem::remove(FsPath(Path("out.csv")));
    WriteFile("in.txt", wide);
    WriteFile("next.txt", "a;b\r\nc;d\r\n");
    Preset("FileName", "From", Path("in.txt"));
    Preset("FileName", "To", Path("out.csv"));
    Preset("InFile", "FieldDelimiter", "7");  // TAB (9)
    Preset("InFile", "LineDelimiter", "1");   // CR LF
    Preset("InFile", "Separated", "1");
    WindowModel& model = Open();
    EXPECT_EQ(model.Convert(), RunOutcome::Completed);
    model.FindDelimiters();
    // Makes sure that there is something to clear, or the empty labels below would prove nothing.
    for (const M label : labels) EXPECT_NE(view_[label].text, "") << Row(label).name;
    EXPECT_EQ(view_[M::ProgressRead].value, kProgressFull);

    // The same file again is no new source.
    if (std::string_view(way.name) != "typed") {
      way.choose(model, dialog_, view_, Path("in.txt"));
      for (const M label : labels) EXPECT_NE(view_[label].text, "") << Row(label).name;
    }

    way.choose(model, dialog_, view_, Path("next.txt"));
    // The labels have to be empty as soon as the new name is in, without a run or a detection on
    // the new file.
    for (const M label : labels) EXPECT_EQ(view_[label].text, "") << Row(label).name;
    EXPECT_EQ(view_[M::ProgressRead].value, 0);
  }
}

// The box holds the name the window proposed, or none: it follows each new
// source. A name of the user's own stays, however the source changes.
TEST_F(WindowModelTest, TheDestinationFollowsANewSourceUntilTheUserNamesIt) {
  if (Utf8(dir_.path()).find('.') != std::string::npos) {
    GTEST_SKIP() << "the temporary folder's own path holds a dot";
  }
  const struct {
    const char* before;  // "%old" stands for the name proposed for old.txt
    const char* after;   // "%new" for the one proposed for new.txt
  } cases[] = {
      {"", "%new"}, {"%old", "%new"}, {"mine.csv", "mine.csv"}, {" ", " "}, {"%old ", "%old "}};
  WriteFile("new.txt", "a\r\n");
  WriteFile("third.tsv", "a\r\n");
  const auto named = [&](std::string text) {
    for (const auto& [mark, name] : {std::pair{"%old", "old.csv"}, std::pair{"%new", "new.csv"}}) {
      // Both marks are four characters long, which is the 4 in the replacement.
      if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, 4, Path(name));
    }
    return text;
  };
  for (const SourceWay& way : kSourceWays) {
    for (const auto& c : cases) {
      SCOPED_TRACE(way.name + std::string(" / '") + c.before + "'");
      view_ = FakeView();
      dialog_ = FakeFileDialog();
      store_.Reset();
      // The file is never created. What the window would have proposed is worked out from its
      // name, so a source that is gone does not stop the destination from following.
      Preset("FileName", "From", Path("old.txt"));  // gone since
      Preset("FileName", "To", named(c.before));
      WindowModel& model = Open();
      way.choose(model, dialog_, view_, Path("new.txt"));
      EXPECT_EQ(view_[M::TextFileFrom].text, Path("new.txt"));
      EXPECT_EQ(view_[M::TextFileTo].text, named(c.after));
      // And on to the next source, from the one it followed.
      way.choose(model, dialog_, view_, Path("third.tsv"));
      // After the first step the box holds either the new proposal, which must move on to
      // third.csv, or the user's name, which must still stand.
      const bool followed = named(c.after) == Path("new.csv");
      EXPECT_EQ(view_[M::TextFileTo].text, followed ? Path("third.csv") : named(c.after));
    }
  }
  // A name the user typed over the proposal stays.
  view_ = FakeView();
  store_.Reset();
  WindowModel& model = Open();
  model.FileDropped(Path("new.txt"), DropTarget::Window);
  EXPECT_EQ(view_[M::TextFileTo].text, Path("new.csv"));
  // Begins with the proposal but is not equal to it, so a comparison of the beginning alone would
  // wrongly replace it.
  view_.Type(M::TextFileTo, Path("new.csv.bak"));
  model.ChoiceChanged();
  model.FileDropped(Path("third.tsv"), DropTarget::Window);
  EXPECT_EQ(view_[M::TextFileTo].text, Path("new.csv.bak"));
}

// A failed run says what failed, what would read the source and what
// became of the destination, in one box the user closes once.
TEST_F(WindowModelTest, OneFailureShowsOneBox) {
  WriteFile("in.txt", "Name\tCity\nVask\tOslo\nLund\tBergen\n");
  WriteFile("out.csv", "old");
  Preset("FileName", "From", Path("in.txt"));
  Preset("FileName", "To", Path("out.csv"));
  // The stored choices are the defaults, CR LF and "None", while the file has tabs and plain line
  // feeds, so no field delimiter is found.
  WindowModel& model = Open();
  // The run counts as completed although nothing was converted; only the box tells the difference,
  // and the old file is kept.
  EXPECT_EQ(model.Convert(), RunOutcome::Completed);
  EXPECT_EQ(
      boxes_.shown,
      (Strings{"ask: Replace existing file " + Path("out.csv") + "?",
               "warn: The field delimiter was not found in the source. Nothing was "
               "converted.\n\n'Find delimiters' proposes: field delimiter TAB (9), line "
               "delimiter LF (10), fields separated.\n\nThe destination was left unchanged."}));
  EXPECT_EQ(ReadFile("out.csv"), "old");

  // A Unicode export without its mark: the cause leads the box.
  std::string wide;
  for (const char c : std::string_view("Name\tCity\r\nVask\tOslo\r\nLund\tBergen\r\n")) {
    // For plain ASCII a zero byte after each letter is UTF-16LE. No mark is put in front, so the
    // run reads the text as bytes.
    wide += c;
    wide += '\0';
  }
  WriteFile("in.txt", wide);
  boxes_.shown.clear();
  model.Convert();
  // One question about the old file and one message. An ASSERT, because the second entry is read
  // below.
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_TRUE(boxes_.shown[1].starts_with(
      "warn: The source looks like UTF-16LE text without a byte order mark; it was read as "
      "bytes. Pick UTF-16 LE under Source Encoding.\n\n"))
      << boxes_.shown[1];
  // Only the beginning and the end are compared. Between them stands the rest of the explanation,
  // which this test leaves open.
  EXPECT_TRUE(boxes_.shown[1].ends_with("\n\nThe destination was left unchanged."))
      << boxes_.shown[1];
}

// An ANSI export: the list names its page, the preview shows its letters,
// the run reads it as text (the filter typed with an umlaut matches), the
// label names the page, and the choice comes back at the next start. Under
// Automatic the preview still shows the letters, as the system's code page
// reads the bytes, while the CSV keeps them as they stand.
TEST_F(WindowModelTest, TheSourceEncodingIsAChoiceOfTheWindow) {
  const std::string mark = "\xEF\xBB\xBF";
  // The text is cut before the "e" because a hex escape takes every hex digit that follows:
  // written in one piece, the "e" would be read as part of the escape.
  WriteFile("in.txt",
            "Kunde;Betrag\r\nM\xFCller;1,5\r\nStra\xDF"
            "e;2\r\n");
  // An empty list for a line that is not there, so a preview that never came fails the comparison
  // and is not an access past the end.
  const auto cellsOfLine = [&](std::size_t line) {
    return view_.gridLines.size() > line ? view_.gridLines[line].cells : Strings{};
  };
  for (const int index : {0, 4}) {
    SCOPED_TRACE(index);
    view_ = FakeView();
    store_.Reset();
    std::filesystem::remove(FsPath(Path("out.csv")));
    WindowModel& model = Open();
    EXPECT_EQ(view_[M::CbSourceEncoding].selected, 0);
    EXPECT_EQ(view_[M::CbSourceEncoding].items.at(4), "Windows-1252 (Western)");
    view_.Type(M::TextFileFrom, Path("in.txt"));
    view_.Type(M::TextFileTo, Path("out.csv"));
    view_.SelectIndex(M::CbInFieldDelimiter, 8);  // Semicolon (59)
    view_.SelectIndex(M::CbInLineDelimiter, 1);   // CR LF
    model.InLineDelimiterSelected(1);
    view_.SetChecked(M::CheckSeparated, true);
    view_.SelectIndex(M::CbSourceEncoding, index);
    model.ChoiceChanged();
    // Checked right after the change and with no timer to fire: Open hands none over, and the
    // preview then follows at once. The umlaut is UTF-8 here under both choices. The two figures
    // in front are the line number and the field count.
    EXPECT_EQ(cellsOfLine(1), (Strings{"2", "2", "M\xC3\xBCller", "1,5"}));
    // The filter is typed in UTF-8 and the source holds a single byte for the letter, so it can
    // match only if the source is turned into text first. The line it names is missing from the
    // CSV.
    if (index == 4)
      view_.Type(M::TextLineToRemove,
                 "F1=Stra\xC3\x9F"
                 "e");
    EXPECT_EQ(model.Convert(), RunOutcome::Completed);
    if (index == 4) {
      // "1,5" is put in quotes because the CSV is separated by commas. The mark appears since the
      // bytes were converted to UTF-8.
      EXPECT_EQ(ReadFile("out.csv"), mark + "Kunde,Betrag\r\nM\xC3\xBCller,\"1,5\"\r\n");
      EXPECT_EQ(view_[M::LbSourceEncoding].text, "Source read as Windows-1252");
    } else {
      // Without a chosen page the bytes FC and DF go through unchanged and no mark is written,
      // though the preview showed letters.
      EXPECT_EQ(ReadFile("out.csv"),
                "Kunde,Betrag\r\nM\xFCller,\"1,5\"\r\nStra\xDF"
                "e,2\r\n");
      EXPECT_EQ(view_[M::LbSourceEncoding].text, "");
    }
    // The last entry written, as no codes of "Other code..." were typed, which would come after
    // it.
    EXPECT_EQ(store_.writes.back(), "InFile/Encoding=" + std::to_string(index));
    const auto entries = store_.entries;
    store_.Reset();
    // Entries only: the new window must find its choice in the store, with a blank view in front
    // of it.
    store_.entries = entries;
    view_ = FakeView();
    Open();
    EXPECT_EQ(view_[M::CbSourceEncoding].selected, index);
  }
}

}  // namespace
}  // namespace vorbel
