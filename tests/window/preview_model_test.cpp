// The preview grid, the proposal of the delimiters and "Other code..." on
// the window model, with the engine's answers given by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model_fakes.h"
#include "vorbel/engine/record_scanner.h"
#include "vorbel/engine/removal_parser.h"
#include "vorbel/window/grid_widths.h"
#include "vorbel/window/status_texts.h"
#include "vorbel/window/window_model.h"

namespace vorbel {
namespace {

using testing::FakeClock;
using testing::FakeFileDialog;
using testing::FakeInputBox;
using testing::FakeMessageBoxes;
using testing::FakeView;
using testing::RecordingStore;
using M = MainControl;
using Strings = std::vector<std::string>;

// Keeps the one pending call, as a single-shot timer of a toolkit does.
class FakeTimer final : public Timer {
 public:
  // Null while no call waits. Fire and Cancel both leave it null, so whether it is set tells if a
  // change has armed the timer since the last look.
  std::function<void()> pending;
  std::chrono::milliseconds delay{};
  int starts = 0;

  // A second Start overwrites the waiting call instead of queueing behind it, so five changes in a
  // row leave one call to fire. The delay is kept only so that tests can check it against a limit;
  // no real time passes.
  void Start(std::chrono::milliseconds after, std::function<void()> due) override {
    delay = after;
    pending = std::move(due);
    ++starts;
  }
  void Cancel() override { pending = nullptr; }
  // Plays the part of time running out. The false it returns when nothing waits lets a test tell a
  // change that armed the timer from one that did not, and prove that a burst left a single call
  // behind.
  bool Fire() {
    if (!pending) return false;
    auto due = std::move(pending);
    // A moved-from std::function is left in an unspecified state, so the null is set by hand. It
    // is set before the call runs because that call may arm the timer again, as it does during a
    // run; clearing afterwards would wipe out the new call.
    pending = nullptr;
    due();
    return true;
  }
};

// Records the choices of every call and answers with what the test set.
class FakeEngine final : public PreviewEngine {
 public:
  // Handed back unchanged on each call until the test replaces it, so a grid filled by one preview
  // stays filled by the next unless the test sets another answer first.
  Preview answer;
  Detection proposal;
  // One entry per look at the source, in order. The tests use its size to count the previews and
  // its entries to see which choices the model passed on.
  std::vector<ConversionOptions> previews;
  std::vector<std::filesystem::path> detections;

  Preview PreviewSource(const ConversionOptions& options) override {
    previews.push_back(options);
    return answer;
  }
  Detection DetectChoices(const std::filesystem::path& source) override {
    detections.push_back(source);
    return proposal;
  }
};

PreviewLine Line(std::int64_t number, Strings fields, bool removed = false) {
  PreviewLine line;
  line.lineNumber = number;
  // Has to come before the move on the next line, which may leave the vector empty and would turn
  // the count into 0.
  line.fieldCount = static_cast<std::int64_t>(fields.size());
  line.fields = std::move(fields);
  line.removed = removed;
  return line;
}

class PreviewModelTest : public ::testing::Test {
 protected:
  FakeView view_;
  FakeFileDialog dialog_;
  FakeMessageBoxes boxes_;
  FakeClock clock_;
  RecordingStore store_;
  FakeTimer timer_;
  FakeInputBox input_;
  FakeEngine engine_;
  // Declared last, so it is destroyed first: the model holds the view, the store and pointers to
  // the other fakes, and these must outlive it.
  std::unique_ptr<WindowModel> model_;

  // Starts the window anew on whatever the store holds, so a second call in a test acts as a
  // restart of the program. The store, the engine's answers and the message boxes are left alone;
  // the view starts blank. On return no call waits in the timer and no preview is recorded, so a
  // test counts only what it causes itself.
  WindowModel& Open() {
    // The old model goes before its view is replaced, so nothing it does while being destroyed can
    // reach the fresh view.
    model_.reset();
    view_ = FakeView();
    WindowSeams seams{&dialog_, &boxes_, nullptr, nullptr, &clock_, nullptr};
    seams.timer = &timer_;
    seams.inputBox = &input_;
    seams.preview = &engine_;
    model_ = std::make_unique<WindowModel>(view_, store_, seams);
    model_->Load();
    // Loading arms the timer. The opening preview is run off here and forgotten on the next line,
    // or it would be counted with the first one a test waits for.
    timer_.Fire();
    engine_.previews.clear();
    return *model_;
  }

  // Every control's state as one text, to tell which of them changed.
  std::map<M, std::string> States() {
    std::map<M, std::string> states;
    for (const auto& [control, state] : view_.controls) {
      // The item texts are part of the state, since an entry such as "Other code (58)..." can be
      // renamed while the selected index stays the same.
      std::string items;
      for (const std::string& item : state.items) items += item + "|";
      states[control] = state.text + "/" + items + "/" + std::to_string(state.selected) + "/" +
                        std::to_string(state.checked) + "/" + std::to_string(state.value) + "/" +
                        std::to_string(state.enabled);
    }
    return states;
  }

  // Gives the names of the controls whose state differs, in the order of the later map. A control
  // that appears only in the later map counts as changed; one that has gone from it is not
  // reported.
  static Strings Changed(const std::map<M, std::string>& before,
                         const std::map<M, std::string>& after) {
    Strings names;
    for (const auto& [control, state] : after) {
      const auto old = before.find(control);
      if (old == before.end() || old->second != state) {
        names.emplace_back(Row(control).name);
      }
    }
    return names;
  }
};

TEST_F(PreviewModelTest, OpeningShowsThePreviewOfTheStoredSource) {
  store_.Preset("FileName", "From", "in.txt");
  store_.Preset("InFile", "FieldDelimiter", "8");
  engine_.answer.lines = {Line(1, {"a", "b"})};
  // Built by hand and not through Open, which would fire the timer itself and hide that the
  // opening preview has to wait for it.
  model_ = std::make_unique<WindowModel>(view_, store_,
                                         WindowSeams{&dialog_, &boxes_, nullptr, nullptr, &clock_,
                                                     nullptr, &timer_, &input_, &engine_});
  model_->Load();
  EXPECT_TRUE(engine_.previews.empty()) << "the preview waits for the timer";
  // The bound keeps the preview prompt for the user without tying the test to the exact delay.
  EXPECT_LE(timer_.delay, std::chrono::milliseconds(100));
  ASSERT_TRUE(timer_.Fire());
  ASSERT_EQ(engine_.previews.size(), 1u);
  EXPECT_EQ(engine_.previews[0].fileFrom, std::filesystem::path("in.txt"));
  EXPECT_EQ(engine_.previews[0].inFieldDelimiter, (DelimiterPair{59, 0}));
  // Two fixed columns come first, then one numbered column per field; the two fields of the answer
  // give "1" and "2".
  EXPECT_EQ(view_.gridColumns, (Strings{"Line", "Fields", "1", "2"}));
  EXPECT_EQ(view_[M::LbPreviewStatus].text, "The first 1 line of the source.");
}

// Each change the user can make arms the timer; the preview then runs once,
// with the choices as they stand, however many changes came before it.
TEST_F(PreviewModelTest, EveryChangeRefreshesThePreviewOnceTheTimerIsDue) {
  WindowModel& model = Open();
  // One thing the user can do: the control is changed first and the handler called after it, as a
  // view does. The last member looks for the change in the choices the engine was given.
  struct Change {
    const char* what;
    std::function<void()> make;
    std::function<bool(const ConversionOptions&)> seen;
  };
  // The entries run in order on one model and build on each other. "separated" needs the line
  // delimiter chosen just before it, since the box counts for nothing while the list stands at
  // "None".
  const std::vector<Change> changes = {
      {"source typed",
       [&] {
         view_.Type(M::TextFileFrom, "a.txt");
         model.ChoiceChanged();
       },
       [](const ConversionOptions& o) { return o.fileFrom == "a.txt"; }},
      {"field delimiter",
       [&] {
         view_.SelectIndex(M::CbInFieldDelimiter, 9);
         model.InFieldDelimiterSelected(9);
       },
       [](const ConversionOptions& o) {
         return o.inFieldDelimiter == DelimiterPair{44, 0};
       }},
      {"line delimiter",
       [&] {
         view_.SelectIndex(M::CbInLineDelimiter, 4);
         model.InLineDelimiterSelected(4);
       },
       [](const ConversionOptions& o) {
         return o.inLineDelimiter == DelimiterPair{10, 0};
       }},
      {"separated",
       [&] {
         view_.SetChecked(M::CheckSeparated, true);
         model.ChoiceChanged();
       },
       [](const ConversionOptions& o) { return o.separated; }},
      {"field count",
       [&] {
         // Goes back to "None" first: the line delimiter picked two entries earlier has disabled
         // the field count, which is in use only without one.
         view_.SelectIndex(M::CbInLineDelimiter, 0);
         model.InLineDelimiterSelected(0);
         view_.SetSpinValue(M::SpinFieldPerLine, 7);
         model.SpinValueChanged(7);
       },
       [](const ConversionOptions& o) { return o.fieldPerLine == 7; }},
      {"removal text",
       [&] {
         view_.Type(M::TextLineToRemove, "1");
         model.ChoiceChanged();
       },
       [](const ConversionOptions& o) { return o.lineToRemove == "1"; }},
      {"quoted fields",
       [&] {
         view_.SetChecked(M::CheckQuoted, true);
         model.ChoiceChanged();
       },
       [](const ConversionOptions& o) { return o.quoted; }},
      {"forced quotes",
       [&] {
         view_.SetChecked(M::CheckForceDQ, true);
         model.ChoiceChanged();
       },
       [](const ConversionOptions& o) { return o.forceDQ; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // Cleared for each change, so the size of 1 checked below belongs to this change alone.
    engine_.previews.clear();
    const int shown = view_.gridShown;
    change.make();
    // The handler itself must not look at the source; it may only arm the timer.
    EXPECT_TRUE(engine_.previews.empty());
    EXPECT_LE(timer_.delay, std::chrono::milliseconds(100));
    ASSERT_TRUE(timer_.Fire());
    ASSERT_EQ(engine_.previews.size(), 1u);
    EXPECT_TRUE(change.seen(engine_.previews[0]));
    // One preview fills the grid once. A handler that also redrew the grid at once would show up
    // here as two.
    EXPECT_EQ(view_.gridShown, shown + 1);
  }
  // A burst of typing: one look at the source, with the last text.
  engine_.previews.clear();
  // Each of the five texts replaces the call that waits, so only "b.txt" is ever looked for; "b."
  // or "b.t" never reach the engine.
  for (const char* text : {"b", "b.", "b.t", "b.tx", "b.txt"}) {
    view_.Type(M::TextFileFrom, text);
    model.ChoiceChanged();
  }
  ASSERT_TRUE(timer_.Fire());
  // Nothing waits any more, which shows that the five changes did not queue up and that the
  // preview did not arm the timer again.
  EXPECT_FALSE(timer_.Fire());
  ASSERT_EQ(engine_.previews.size(), 1u);
  EXPECT_EQ(engine_.previews[0].fileFrom, std::filesystem::path("b.txt"));
}

TEST_F(PreviewModelTest, WithoutASourceNameOrWithAFailureTheStatusSaysWhy) {
  WindowModel& model = Open();
  // Open has already fired the timer with an empty source box, so this text comes from that first,
  // empty look.
  EXPECT_EQ(view_[M::LbPreviewStatus].text, kNoSourceForPreview);
  EXPECT_TRUE(engine_.previews.empty()) << "no name, no look at the disk";
  EXPECT_TRUE(view_.gridColumns.empty());

  // The grid is filled first so that the empty grid checked after the failure proves it was
  // cleared, not that it had never been filled.
  engine_.answer.lines = {Line(1, {"a"})};
  view_.Type(M::TextFileFrom, "x.txt");
  model.ChoiceChanged();
  timer_.Fire();
  EXPECT_FALSE(view_.gridColumns.empty());

  // The whole answer is replaced, which drops the line set above; the failure then comes with no
  // lines at all.
  engine_.answer = Preview{};
  engine_.answer.failure = RunMessage("Source file does not exist.");
  view_.Type(M::TextFileFrom, "y.txt");
  model.ChoiceChanged();
  timer_.Fire();
  EXPECT_EQ(view_[M::LbPreviewStatus].text, "Source file does not exist.");
  EXPECT_TRUE(view_.gridColumns.empty());
  EXPECT_TRUE(view_.gridLines.empty());
}

// The two measuring functions are handed in, so the widths can be worked out by hand here without
// a font or a toolkit.
TEST(PreviewGridTest, ColumnsAreAsWideAsTheirKeptCellsUpToTheLimit) {
  const Strings columns = {"Line", "Fields", "1"};
  const auto removed = [](Strings cells) { return GridLine{std::move(cells), GridMark::Removed}; };
  const auto kept = [](Strings cells) { return GridLine{std::move(cells), GridMark::None}; };
  // A text is as wide as its length; a heading one more.
  const auto heading = [&](std::size_t column) {
    return static_cast<int>(columns[column].size()) + 1;
  };
  const auto cell = [](const std::string& text) { return static_cast<int>(text.size()); };
  // A long comment left out widens the line number's and the count's
  // columns, never a field's; a field past the limit is cut to it.
  const std::vector<GridLine> lines = {removed({"1 (removed)", "1", std::string(30, 'c')}),
                                       kept({"2", "12 (not 1)", "abcdefg"})};
  // First column: heading 4 + 1 = 5, cells 11 and 1, so 11. Second: heading 7, cells 1 and 10, so
  // 10. Third: heading 2, the kept cell 7, and the removed line's 30 left out, so 7. The limit of
  // 20 cuts nothing.
  EXPECT_EQ(GridColumnWidths(columns, lines, heading, cell, 20), (std::vector<int>{11, 10, 7}));
  // The same widths of 11, 10 and 7 under a limit of 8: the first two are cut to it, the third is
  // below it and stays.
  EXPECT_EQ(GridColumnWidths(columns, lines, heading, cell, 8), (std::vector<int>{8, 8, 7}));
  // With every line removed there is nothing else to show: they count.
  const std::vector<GridLine> allRemoved = {removed({"1 (removed)", "1", std::string(30, 'c')})};
  // The removed comment of 30 characters now counts and is cut to the limit of 20; the second
  // column falls back to its heading, 6 + 1 = 7.
  EXPECT_EQ(GridColumnWidths(columns, allRemoved, heading, cell, 20),
            (std::vector<int>{11, 7, 20}));
}

TEST(PreviewGridTest, MarksCountsRemovedLinesAndKeptColumns) {
  Preview preview;
  preview.lines = {Line(1, {"id", "name"}), Line(2, {"1", "x\ty"}), Line(3, {"2"}),
                   Line(4, {"3", "z"}, true),
                   Line(5, {std::string(300, 'w') + "\xC3\xA9", "q", "r"})};
  preview.notices = {"The text after the last field delimiter of the source was not converted."};
  // Columns 2 and 4 to 5 removed: the kept fields are the source's 1, 3, 6.
  const PreviewGrid grid = GridFromPreview(preview, "2,4..5");
  EXPECT_EQ(grid.columns, (Strings{"Line", "Fields", "1", "3", "6"}));
  // An ASSERT, because the loop below uses the grid's line numbers to index the five expected
  // entries and more lines would read past them.
  ASSERT_EQ(grid.lines.size(), 5u);
  const std::pair<Strings, GridMark> expected[] = {
      {{"1", "2", "id", "name"}, GridMark::None},
      {{"2", "2", "1", "x\xC2\xB7y"}, GridMark::None},
      {{"3", "1 (not 2)", "2"}, GridMark::CountDiffers},
      {{"4 (removed)", "2", "3", "z"}, GridMark::Removed},
      {{"5", "3 (not 2)", std::string(kPreviewMaxCellBytes, 'w') + "\xE2\x80\xA6", "q", "r"},
       GridMark::CountDiffers},
  };
  for (std::size_t i = 0; i < grid.lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(grid.lines[i].cells, expected[i].first);
    EXPECT_EQ(grid.lines[i].mark, expected[i].second);
  }
  // The order is fixed: how much was read, lines of another length, lines removed, columns
  // removed, then the notices of the preview.
  EXPECT_EQ(grid.status,
            "The first 5 lines of the source.\n"
            "2 lines do not have the 2 fields most lines have.\n"
            "1 line is left out by the removal texts.\n"
            "Column 2 is left out by the removal texts.\n"
            "The text after the last field delimiter of the source was not converted.");

  // Comments the removal drops set no standard.
  Preview commented;
  // Two removed lines have one field each, the kept ones have 2 and 3. If removed lines had a
  // vote, 1 would be the usual count. Without them 2 and 3 stand one to one, and 2 is taken, so
  // only the last line is marked.
  commented.lines = {Line(1, {"# a comment"}, true), Line(2, {"# another"}, true),
                     Line(3, {"AD", "Andorra"}), Line(4, {"AE", "Dubai", "x"})};
  const PreviewGrid kept = GridFromPreview(commented, "");
  EXPECT_EQ(kept.lines[0].mark, GridMark::Removed);
  EXPECT_EQ(kept.lines[0].cells[1], "1");
  EXPECT_EQ(kept.lines[2].mark, GridMark::None);
  EXPECT_EQ(kept.lines[3].mark, GridMark::CountDiffers);
  EXPECT_EQ(kept.status,
            "The first 4 lines of the source.\n"
            "1 line does not have the 2 fields most lines have.\n"
            "2 lines are left out by the removal texts.");

  Preview whole;
  whole.reachedEnd = true;
  // Five fields more than the grid may show. The status names 100 of 105, and the two fixed
  // columns come on top of the limit, which gives 102 cells.
  whole.lines = {Line(1, Strings(kPreviewMaxColumns + 5, "f"))};
  const PreviewGrid wide = GridFromPreview(whole, "");
  EXPECT_EQ(wide.columns.size(), kPreviewMaxColumns + 2);
  EXPECT_EQ(wide.lines[0].cells.size(), kPreviewMaxColumns + 2);
  EXPECT_EQ(wide.status, "The whole source: 1 line.\nThe grid shows the first 100 of 105 columns.");
  // The end was reached and no line came, with no notice to explain it, so the status speaks of
  // the source. With the notice added next it speaks of the choices instead.
  whole.lines.clear();
  EXPECT_EQ(GridFromPreview(whole, "").status, "The source holds no complete line.");
  whole.notices = {RunMessage::Noticed(std::string(kFieldDelimiterNotFound),
                                       NoticeOf(NoticeKind::NothingConverted)),
                   "'Find delimiters' proposes: ..."};
  EXPECT_EQ(GridFromPreview(whole, "").status, "These choices read no line of the source.\n" +
                                                   std::string(kFieldDelimiterNotFound) +
                                                   "\n'Find delimiters' proposes: ...");
  // UTF-16 read as bytes first: it is why nothing else was read.
  Notice utf16 = NoticeOf(NoticeKind::Utf16WithoutMark);
  utf16.proposed = ConversionOptions{};
  utf16.proposed->encoding = SourceEncoding::Utf16Be;
  // Added last but expected ahead of the other notices, so the order goes by the kind of notice
  // and not by its place in the list. The text "as read" does not appear: the window words this
  // one itself from the proposed encoding.
  whole.notices.push_back(RunMessage::Noticed("as read", utf16));
  EXPECT_EQ(GridFromPreview(whole, "").status,
            "These choices read no line of the source.\n"
            "The source looks like UTF-16BE text without a byte order mark; it was read as "
            "bytes. Pick UTF-16 BE under Source Encoding.\n" +
                std::string(kFieldDelimiterNotFound) + "\n'Find delimiters' proposes: ...");
}

// Named as the user typed them, but only those the source has.
TEST(RemovedColumnsText, NamesTheSourcesColumnsThatAreLeftOut) {
  const struct {
    const char* columnText;
    // The number of columns the source has; a removal past it is not named. "5..9" with 6 columns
    // says only 5 and 6, and "2" with one column says nothing.
    std::int64_t columns;
    const char* said;
  } cases[] = {
      {"2", 3, "Column 2 is left out by the removal texts."},
      {"2", 1, ""},
      {"", 5, ""},
      {"3,1", 3, "Columns 1 and 3 are left out by the removal texts."},
      {"1..2", 4, "Columns 1 and 2 are left out by the removal texts."},
      {"4..99,1,2..3", 5, "Columns 1 to 5 are left out by the removal texts."},
      {"1,3,5..9,7", 20, "Columns 1, 3 and 5 to 9 are left out by the removal texts."},
      {"5..9", 6, "Columns 5 and 6 are left out by the removal texts."},
      {"6..9", 6, "Column 6 is left out by the removal texts."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columnText);
    // The real parser is used, so overlaps and order are those a user can type. In "4..99,1,2..3"
    // with 5 columns the parts touch once sorted and the last is cut at 5, which reads as 1 to 5.
    ParseResult parsed = ParseRemovalTexts(c.columnText, "");
    ASSERT_TRUE(std::holds_alternative<RemovalRules>(parsed));
    EXPECT_EQ(RemovedColumnsText(std::get<RemovalRules>(parsed), c.columns), c.said);
  }
}

// Detection only when asked, and then exactly the proposed reading choices:
// nothing else in the window moves.
TEST_F(PreviewModelTest, FindDelimitersSetsExactlyTheProposal) {
  WindowModel& model = Open();
  view_.Type(M::TextFileFrom, "in.txt");
  model.ChoiceChanged();
  timer_.Fire();
  EXPECT_TRUE(engine_.detections.empty()) << "no detection unless the button is pressed";

  struct Case {
    const char* what;
    DelimiterPair field;
    DelimiterPair line;
    int fieldPerLine;
    bool separated;
    bool quoted;
    int fieldIndex;
    int lineIndex;
    double confidence;
    bool sure;
    const char* label;  // beside the button
    // The controls that may change, not those that must. A box that already stood as proposed does
    // not show up as a change.
    Strings changed;
  };
  // The first case has both delimiters in the lists, at 8 and 4. The colon of the second is in no
  // list, so it lands on the last item, 11, and its pair of zeros selects "None". The confidence
  // is shown as a whole percent, 0.934 as 93 and 0.874 as 87; the sure flag, not the number, picks
  // the wording.
  const Case cases[] = {
      {"list items, separated",
       {59, 0},
       {10, 0},
       3,
       true,
       true,
       8,
       4,
       0.934,
       true,
       "Found with 93 % confidence.",
       {"CbInFieldDelimiter", "CbInLineDelimiter", "TextFieldPerLine", "SpinFieldPerLine",
        "CheckSeparated", "CheckQuoted", "LbDetection"}},
      {"a colon, lines by count",
       {58, 0},
       {0, 0},
       7,
       false,
       false,
       11,
       0,
       0.874,
       false,
       "Unsure (87 % confidence); check the preview.",
       {"CbInFieldDelimiter", "CbInLineDelimiter", "TextFieldPerLine", "SpinFieldPerLine",
        "CheckSeparated", "CheckQuoted", "LbDetection"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine_.proposal = Detection{};
    engine_.proposal.found = true;
    engine_.proposal.confidence = c.confidence;
    engine_.proposal.sure = c.sure;
    engine_.proposal.choices.inFieldDelimiter = c.field;
    engine_.proposal.choices.inLineDelimiter = c.line;
    engine_.proposal.choices.fieldPerLine = c.fieldPerLine;
    engine_.proposal.choices.separated = c.separated;
    engine_.proposal.choices.quoted = c.quoted;
    // Taken after the choices of the last case, so the comparison below sees only what this press
    // of the button did.
    const auto before = States();
    model.FindDelimiters();
    EXPECT_EQ(engine_.detections.back(), std::filesystem::path("in.txt"));
    const ConversionOptions options = model.OptionsFromControls();
    EXPECT_EQ(options.inFieldDelimiter, c.field);
    EXPECT_EQ(options.inLineDelimiter, c.line);
    EXPECT_EQ(options.separated, c.separated);
    EXPECT_EQ(options.quoted, c.quoted);
    // Compared only where no line delimiter is proposed, since the count decides the lines only
    // then.
    if (c.line == DelimiterPair{}) {
      EXPECT_EQ(options.fieldPerLine, c.fieldPerLine);
    }
    EXPECT_EQ(view_[M::CbInFieldDelimiter].selected, c.fieldIndex);
    EXPECT_EQ(view_[M::CbInLineDelimiter].selected, c.lineIndex);
    EXPECT_EQ(view_[M::LbDetection].text, c.label);
    // The enable rule follows the proposed line delimiter.
    EXPECT_EQ(view_[M::SpinFieldPerLine].enabled, c.line == DelimiterPair{});
    EXPECT_EQ(view_[M::CheckSeparated].enabled, c.line != DelimiterPair{});
    // Each changed control must be on the case's list. This is what catches a proposal that also
    // touches the destination or the choices for the CSV.
    for (const std::string& name : Changed(before, States())) {
      EXPECT_NE(std::find(c.changed.begin(), c.changed.end(), name), c.changed.end()) << name;
    }
    engine_.previews.clear();
    EXPECT_TRUE(timer_.Fire());
    EXPECT_EQ(engine_.previews.size(), 1u) << "the preview follows the new choices";
  }
  EXPECT_EQ(view_[M::CbInFieldDelimiter].items.back(), "Other code (58)...");

  // Nothing clear: the choices stay, the label says so.
  engine_.proposal = Detection{};
  engine_.proposal.summary = "The source has one column.";
  const auto before = States();
  model.FindDelimiters();
  // Nothing but the label may change: a detection without a find must leave the reading choices
  // the user had.
  EXPECT_EQ(Changed(before, States()), Strings{"LbDetection"});
  EXPECT_EQ(view_[M::LbDetection].text, "The source has one column.");
  // Without a summary the label falls back to a fixed text, so the button always leaves an answer
  // beside it.
  engine_.proposal.summary.clear();
  model.FindDelimiters();
  EXPECT_EQ(view_[M::LbDetection].text, kNothingFound);

  // The encoding found picks its item of the list, UTF-16 known only by its
  // zero bytes too; Automatic (a mark, or ASCII) is an item as well.
  const struct {
    SourceEncoding found;
    int index;
  } encodings[] = {{SourceEncoding::Utf16Le, 2},
                   {SourceEncoding::Utf16Be, 3},
                   {SourceEncoding::Windows1251, 6},
                   {SourceEncoding::Cp850, 8},
                   {SourceEncoding::Auto, 0}};
  // Automatic comes last on purpose: the list then stands at 8 from the case before, so index 0
  // shows that the proposal sets it and does not just leave it.
  for (const auto& e : encodings) {
    engine_.proposal = Detection{};
    engine_.proposal.found = true;
    engine_.proposal.confidence = 0.9;
    engine_.proposal.choices.inFieldDelimiter = {9, 0};
    engine_.proposal.choices.inLineDelimiter = {13, 10};
    engine_.proposal.choices.encoding = e.found;
    model.FindDelimiters();
    EXPECT_EQ(view_[M::CbSourceEncoding].selected, e.index);
    EXPECT_EQ(view_[M::CbInFieldDelimiter].selected, 7);  // TAB (9)
  }

  // With the name gone, the count of detections must stay where it is: the engine is not asked,
  // and the label says what is missing.
  const std::size_t asked = engine_.detections.size();
  view_.Type(M::TextFileFrom, "");
  model.FindDelimiters();
  EXPECT_EQ(engine_.detections.size(), asked);
  EXPECT_EQ(view_[M::LbDetection].text, kNoSourceForDetection);
}

// The label speaks of the file it was found in and of the choices it set:
// another source, or another reading choice, clears it; a choice of the CSV
// or a removal text does not.
TEST_F(PreviewModelTest, TheDetectionLabelGoesWithItsSourceAndItsChoices) {
  // Each entry touches the view only and calls no handler; the ChoiceChanged after it has to
  // notice the difference from what the detection set. Index 9 is the comma, where the proposal
  // chose the tab.
  const std::function<void()> changes[] = {
      [&] { view_.Type(M::TextFileFrom, "other.txt"); },
      [&] { view_[M::CheckQuoted].checked = true; },
      [&] { view_[M::CheckSeparated].checked = false; },
      [&] { view_.SelectIndex(M::CbInFieldDelimiter, 9); },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    // A fresh window per change, or the label cleared by one change would already be empty for the
    // next.
    WindowModel& model = Open();
    view_.Type(M::TextFileFrom, "in.txt");
    engine_.proposal.found = true;
    engine_.proposal.confidence = 0.934;
    engine_.proposal.sure = true;
    engine_.proposal.choices.inFieldDelimiter = {9, 0};
    engine_.proposal.choices.inLineDelimiter = {10, 0};
    engine_.proposal.choices.separated = true;
    model.FindDelimiters();
    timer_.Fire();
    // Three choices that do not alter how the source is read: forced quotes, a removed column and
    // the delimiter of the CSV. The label has to survive all of them.
    view_[M::CheckForceDQ].checked = true;
    view_.Type(M::TextColToRemove, "2");
    view_.SelectIndex(M::CbOutFieldDelimiter, 1);
    model.ChoiceChanged();
    timer_.Fire();
    EXPECT_EQ(view_[M::LbDetection].text, "Found with 93 % confidence.");
    changes[i]();
    model.ChoiceChanged();
    // At once, not when the preview follows.
    EXPECT_EQ(view_[M::LbDetection].text, "");
    timer_.Fire();
  }
  // A list picked by the user tells of it through its own handler.
  WindowModel& model = Open();
  view_.Type(M::TextFileFrom, "in.txt");
  // The engine still holds the proposal set in the loop, so the label reads the same in this new
  // window.
  model.FindDelimiters();
  EXPECT_EQ(view_[M::LbDetection].text, "Found with 93 % confidence.");
  view_.SelectIndex(M::CbInLineDelimiter, 1);
  model.InLineDelimiterSelected(1);
  EXPECT_EQ(view_[M::LbDetection].text, "");
  // So does "Nothing clear was found".
  engine_.proposal.found = false;
  // Only the flag is cleared; the 0.934 is still there and must not be shown.
  model.FindDelimiters();
  EXPECT_EQ(view_[M::LbDetection].text, kNothingFound);
  // The line delimiter picked above keeps the count disabled, so the key does nothing and the
  // label has no reason to go.
  model.StepFieldPerLine(StepKey::Up);
  EXPECT_EQ(view_[M::LbDetection].text, kNothingFound);  // the count is disabled
  view_[M::CheckQuoted].checked = !view_[M::CheckQuoted].checked;
  model.ChoiceChanged();
  EXPECT_EQ(view_[M::LbDetection].text, "");
}

TEST_F(PreviewModelTest, OtherCodeTakesTheCommandLinesCodesAndCancelGoesBack) {
  WindowModel& model = Open();
  view_.Type(M::TextFileFrom, "in.txt");
  view_.SelectIndex(M::CbInFieldDelimiter, 9);
  model.InFieldDelimiterSelected(9);

  // Refused codes are said and asked again with the text typed; Cancel
  // goes back to the item picked before.
  input_.answers = {"34", "256", "13+", std::nullopt};
  view_.SelectIndex(M::CbInFieldDelimiter, 11);
  model.InFieldDelimiterSelected(11);
  // The list itself was already moved to "Other code...", so the model must remember 9 and put it
  // back.
  EXPECT_EQ(view_[M::CbInFieldDelimiter].selected, 9);
  EXPECT_EQ(boxes_.shown, Strings(3, std::string("warn: ") + kBadCodes));
  ASSERT_EQ(input_.asked.size(), 4u);
  EXPECT_EQ(input_.asked[0], std::pair(std::string(kFieldCodePrompt), std::string()));
  EXPECT_EQ(input_.asked[3].second, "13+");
  EXPECT_EQ(view_[M::CbInFieldDelimiter].items.back(), kOtherCodeItem);

  // Codes the list names select its item and leave the other codes as they
  // were.
  struct Case {
    // Which list the codes are typed for. Its "Other code..." item is 11 in the field list and 10
    // in the line list, which lacks the pipe entry's place but starts with "None".
    M list;
    const char* typed;
    DelimiterPair pair;
    const char* item;
    int selected;  // -1: the list's last item
  };
  // The cases run on one window, so a last item can carry codes typed earlier. "13+10" selects
  // item 0 of the field list while the last item still reads (58). "030" is read as 30 and selects
  // item 9.
  const Case cases[] = {
      {M::CbInFieldDelimiter, " 58 ", {58, 0}, "Other code (58)...", -1},
      {M::CbInFieldDelimiter, "13+10", {13, 10}, "Other code (58)...", 0},
      {M::CbInFieldDelimiter, "59+1", {59, 1}, "Other code (59 1)...", -1},
      {M::CbInLineDelimiter, "030", {30, 0}, kOtherCodeItem, 9},
      {M::CbInLineDelimiter, "255+1", {255, 1}, "Other code (255 1)...", -1},
      {M::CbInLineDelimiter, "10", {10, 0}, "Other code (255 1)...", 4},
      {M::CbInLineDelimiter, "31", {31, 0}, "Other code (31)...", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const bool field = c.list == M::CbInFieldDelimiter;
    const int other = field ? 11 : 10;
    input_.answers = {c.typed};
    view_.SelectIndex(c.list, other);
    field ? model.InFieldDelimiterSelected(other) : model.InLineDelimiterSelected(other);
    // The view was just moved to the last item; for codes the list names, the model has to move it
    // on to that item.
    EXPECT_EQ(view_[c.list].selected, c.selected < 0 ? other : c.selected);
    EXPECT_EQ(view_[c.list].items.back(), c.item);
    const ConversionOptions options = model.OptionsFromControls();
    EXPECT_EQ(field ? options.inFieldDelimiter : options.inLineDelimiter, c.pair);
    ASSERT_TRUE(timer_.Fire());
    EXPECT_EQ(
        field ? engine_.previews.back().inFieldDelimiter : engine_.previews.back().inLineDelimiter,
        c.pair);
  }
  // A line delimiter of codes is one: the count gives way to the box.
  EXPECT_FALSE(view_[M::SpinFieldPerLine].enabled);
  EXPECT_TRUE(view_[M::CheckSeparated].enabled);
  // Picked again, the box starts from the codes in use.
  input_.answers = {std::nullopt};
  // The item was already selected, so only the handler is called. Cancel leaves both the selection
  // and the code 31 in place.
  model.InLineDelimiterSelected(10);
  EXPECT_EQ(input_.asked.back(), std::pair(std::string(kLineCodePrompt), std::string("31")));
  EXPECT_EQ(view_[M::CbInLineDelimiter].selected, 10);
}

TEST_F(PreviewModelTest, OtherCodesRoundTripThroughTheStore) {
  WindowModel& model = Open();
  input_.answers = {"58", "13+9"};
  model.InFieldDelimiterSelected(11);
  model.InLineDelimiterSelected(10);
  model.SaveChoices();
  // The codes come after the other entries, so the last two writes are enough to check them.
  const Strings tail(store_.writes.end() - 2, store_.writes.end());
  EXPECT_EQ(tail, (Strings{"InFile/FieldDelimiterCode=58", "InFile/LineDelimiterCode=13+9"}));
  EXPECT_EQ(store_.ReadSetting("InFile", "FieldDelimiter", ""), "11");
  EXPECT_EQ(store_.ReadSetting("InFile", "LineDelimiter", ""), "10");

  // Reopens on the same store without any preset, so what is checked next was written by
  // SaveChoices alone.
  Open();
  EXPECT_EQ(view_[M::CbInFieldDelimiter].selected, 11);
  EXPECT_EQ(view_[M::CbInFieldDelimiter].items.back(), "Other code (58)...");
  EXPECT_EQ(view_[M::CbInLineDelimiter].selected, 10);
  EXPECT_FALSE(view_[M::SpinFieldPerLine].enabled);
  EXPECT_EQ(model_->OptionsFromControls().inFieldDelimiter, (DelimiterPair{58, 0}));
  EXPECT_EQ(model_->OptionsFromControls().inLineDelimiter, (DelimiterPair{13, 9}));

  // Codes kept while another item is picked: the item still names them.
  store_.Preset("InFile", "FieldDelimiter", "2");
  Open();
  EXPECT_EQ(view_[M::CbInFieldDelimiter].selected, 2);
  EXPECT_EQ(view_[M::CbInFieldDelimiter].items.back(), "Other code (58)...");

  // The item's index without readable codes reads as the list's default.
  for (const char* codes : {"", "34", "x"}) {
    SCOPED_TRACE(codes);
    store_.Preset("InFile", "FieldDelimiter", "11");
    store_.Preset("InFile", "FieldDelimiterCode", codes);
    store_.Preset("InFile", "LineDelimiter", "10");
    store_.Preset("InFile", "LineDelimiterCode", codes);
    Open();
    EXPECT_EQ(view_[M::CbInFieldDelimiter].selected, 0);
    EXPECT_EQ(view_[M::CbInFieldDelimiter].items.back(), kOtherCodeItem);
    EXPECT_EQ(view_[M::CbInLineDelimiter].selected, 0);
    EXPECT_TRUE(view_[M::SpinFieldPerLine].enabled);
  }
}

class TempFile {
 public:
  // Writes the bytes unchanged, in binary mode, so line ends stay as given on every platform. The
  // stream is a temporary and closes at the end of the statement, so the file is complete before a
  // test reads it.
  explicit TempFile(std::string_view bytes) {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("vorbel_preview_" + std::to_string(random()) + ".txt");
    std::ofstream(path_, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() {
    // The overloads with an error code do not throw on a missing file, which matters in a
    // destructor; the CSV may never have been written.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    // Also removes the destination, which the test places beside the source. The path is copied
    // first because replace_extension changes the object it is called on.
    std::filesystem::remove(std::filesystem::path(path_).replace_extension("csv"), ignored);
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// A change during a run waits for its end: the run's source is not read
// by a preview at the same time.
TEST_F(PreviewModelTest, ThePreviewWaitsWhileARunGoesOn) {
  std::string source;
  // 2000 times 9 bytes, 18,000 in all, so that the run yields to the window at least once before
  // it ends.
  for (int i = 0; i < 2000; ++i) source += "a\r\nb\r\nc\r\n";
  const TempFile file(source);
  store_.Preset("FileName", "From", file.path());
  store_.Preset("FileName", "To",
                std::filesystem::path(file.path()).replace_extension("csv").string());
  WindowModel& model = Open();
  // Runs in the middle of the conversion. The timer is fired here too, so the preview falls due
  // while the run still has the source open.
  view_.onPump = [&] {
    view_.Type(M::TextLineToRemove, "1");
    model.ChoiceChanged();
    EXPECT_TRUE(timer_.Fire());
  };
  EXPECT_EQ(model.Convert(), RunOutcome::Completed);
  EXPECT_TRUE(engine_.previews.empty());
  // The call that fell due during the run must not be lost: the timer is armed again, and the
  // preview then shows the choice made meanwhile.
  ASSERT_TRUE(timer_.Fire());
  ASSERT_EQ(engine_.previews.size(), 1u);
  EXPECT_EQ(engine_.previews[0].lineToRemove, "1");
}

}  // namespace
}  // namespace vorbel
