/*
 * Drives the main window through the view it is given: it loads and saves the choices, keeps the
 * preview current, takes over detected delimiters and runs the conversion. Changed choices go
 * through SchedulePreview, which clears labels that no longer hold and then refreshes the preview,
 * by timer if there is one. Convert blocks until the run ends, while the run's callbacks let the
 * window handle events, so other handlers can be entered in the middle of it. They look at
 * running_ to refuse, to postpone their work or to ask for a stop. Load has to come first, as it
 * fills the lists the others read.
 */
#include "vorbel/window/window_model.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "vorbel/engine/file_system.h"
#include "vorbel/engine/record_scanner.h"
#include "vorbel/engine/removal_parser.h"
#include "vorbel/engine/source_text.h"
#include "vorbel/present/time_left.h"
#include "vorbel/window/choice_entries.h"

namespace vorbel {

namespace {

// The exports users convert come by many extensions; a plain text filter
// alone hid them.
constexpr std::array kFilters = {
    FileFilter{"Delimited text (*.txt;*.tsv;*.tab;*.csv;*.dat)", "*.txt;*.tsv;*.tab;*.csv;*.dat"},
    FileFilter{"Text Files (*.TXT)", "*.txt"}, FileFilter{"All Files (*.*)", "*.*"}};

// A model built without a clock or codec keeps references to these two, so they have static
// storage rather than living in the constructor.
const SteadyClock kSteadyClock;
const TextCodec kPlainCodec;

}  // namespace

// The engine itself, on the file system the runs use.
class WindowModel::EnginePreview final : public PreviewEngine {
 public:
  // Only a reference is kept, so the file system must outlive this object.
  explicit EnginePreview(FileSystem& fileSystem) : fileSystem_(fileSystem) {}
  Preview PreviewSource(const ConversionOptions& options) override {
    // The vorbel:: prefix reaches the free function; without it the member of the same name would
    // be found first.
    return vorbel::PreviewSource(options, fileSystem_);
  }
  Detection DetectChoices(const std::filesystem::path& source) override {
    return vorbel::DetectChoices(source, fileSystem_);
  }

 private:
  FileSystem& fileSystem_;
};

namespace {

// Turns a seam's pointer into the reference the model keeps. A null pointer ends the program
// during construction, not at the first use of the dialog.
template <typename Seam>
Seam& Required(Seam* seam) {
  // A view that forgets its dialog or boxes cannot show the window at all.
  if (seam == nullptr) std::abort();
  return *seam;
}

// Strips spaces and tabs only. Text made up of nothing else becomes empty, and the result is a
// copy that does not depend on the argument.
std::string Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::span<const FileFilter> BrowseFilters() { return kFilters; }

// Members are initialised in the order the class declares them, so fileSystem_ has to be declared
// before ownPreview_, and ownPreview_ before preview_. The timer and the input box may be null,
// which their users check; the dialog and the message boxes may not.
WindowModel::WindowModel(WindowView& view, SettingsStore& settings, WindowSeams seams)
    : view_(view),
      settings_(settings),
      fileDialog_(Required(seams.fileDialog)),
      messageBoxes_(Required(seams.messageBoxes)),
      fileSystem_(seams.fileSystem != nullptr ? *seams.fileSystem : RealFileSystem()),
      clock_(seams.clock != nullptr ? *seams.clock : kSteadyClock),
      codec_(seams.codec != nullptr ? *seams.codec : kPlainCodec),
      timer_(seams.timer),
      inputBox_(seams.inputBox),
      ownPreview_(seams.preview == nullptr ? std::make_unique<EnginePreview>(fileSystem_)
                                           : nullptr),
      preview_(seams.preview != nullptr ? *seams.preview : *ownPreview_) {}

WindowModel::~WindowModel() {
  // The timer's callback captures this, so a call still waiting must not fire after the model is
  // gone.
  if (timer_ != nullptr) timer_->Cancel();
}

void WindowModel::Load() {
  using namespace choices;
  using M = MainControl;
  view_.SetSpinRange(M::SpinFieldPerLine, kFieldPerLine.low, kFieldPerLine.high);
  view_.SetText(M::TextFileFrom, Read(settings_, kFileFrom));
  view_.SetText(M::TextFileTo, Read(settings_, kFileTo));
  // Both start at the loaded name. The source then counts as already followed, which keeps the
  // loaded destination from being replaced, and the labels do not count as stale.
  labelsSource_ = followedSource_ = view_.Text(M::TextFileFrom);
  FillDelimiterList(M::CbInFieldDelimiter);
  view_.SelectIndex(M::CbInFieldDelimiter, Read(settings_, kInFieldDelimiter));
  FillDelimiterList(M::CbInLineDelimiter);
  int lineDelimiter = Read(settings_, kInLineDelimiter);
  view_.SelectIndex(M::CbInLineDelimiter, lineDelimiter);
  ApplyEnableRule(lineDelimiter);
  const int fieldPerLine = Read(settings_, kFieldPerLine);
  view_.SetSpinValue(M::SpinFieldPerLine, fieldPerLine);
  // The value is read back from the view, so the text box shows what the spin control holds rather
  // than what the settings said.
  SpinValueChanged(view_.SpinValue(M::SpinFieldPerLine));
  view_.FillList(M::CbOutLineDelimiter, OutLineDelimiterItems());
  view_.SelectIndex(M::CbOutLineDelimiter, Read(settings_, kOutLineDelimiter));
  view_.SetChecked(M::CheckForceDQ, Read(settings_, kForceDQ) == 1);
  view_.SetText(M::TextColToRemove, Read(settings_, kColToRemove));
  view_.SetText(M::TextLineToRemove, Read(settings_, kLineToRemove));
  view_.SetChecked(M::CheckSeparated, Read(settings_, kSeparated) == 1);
  view_.SetChecked(M::CheckQuoted, Read(settings_, kQuoted) == 1);
  view_.FillList(M::CbOutFieldDelimiter, OutFieldDelimiterItems());
  view_.SelectIndex(M::CbOutFieldDelimiter, Read(settings_, kOutFieldDelimiter));
  view_.SetChecked(M::CheckByteOrderMark, Read(settings_, kByteOrderMark) == 1);
  view_.FillList(M::CbSourceEncoding, SourceEncodingItems());
  view_.SelectIndex(M::CbSourceEncoding, Read(settings_, kSourceEncoding));

  // Younger entries: an older store has no codes, and its lists read as they
  // always did.
  otherFieldCodes_ = ReadDelimiterCodes(Read(settings_, kInFieldDelimiterCode));
  otherLineCodes_ = ReadDelimiterCodes(Read(settings_, kInLineDelimiterCode));
  // The lists were filled before the codes were known, so they are filled again to show them in
  // the last entry. The index is read before the refill and selected again after it.
  for (const M list : {M::CbInFieldDelimiter, M::CbInLineDelimiter}) {
    int index = view_.SelectedIndex(list);
    const bool other = index == (list == M::CbInFieldDelimiter ? kOtherFieldDelimiterIndex
                                                               : kOtherLineDelimiterIndex);
    // Without codes the last entry would stand for an empty delimiter pair, so the list goes back
    // to its first item.
    if (other && !OtherCodes(list)) index = 0;
    FillDelimiterList(list);
    view_.SelectIndex(list, index);
    (list == M::CbInFieldDelimiter ? fieldIndex_ : lineIndex_) = index;
  }
  // A line list that fell back to item 0 now counts fields, so the controls enabled for the stored
  // index no longer fit.
  if (lineIndex_ != lineDelimiter) {
    lineDelimiter = lineIndex_;
    ApplyEnableRule(lineDelimiter);
  }
  SchedulePreview();
}

std::optional<DelimiterPair>& WindowModel::OtherCodes(MainControl list) {
  // Any control other than the field list gets the line codes, so pass one of the two delimiter
  // lists.
  return list == MainControl::CbInFieldDelimiter ? otherFieldCodes_ : otherLineCodes_;
}

const std::optional<DelimiterPair>& WindowModel::OtherCodes(MainControl list) const {
  return list == MainControl::CbInFieldDelimiter ? otherFieldCodes_ : otherLineCodes_;
}

// Rebuilds the whole list: the fixed items first and the entry for other codes last, where the
// index constants for that entry must point. It selects nothing, so callers select an index
// afterwards.
void WindowModel::FillDelimiterList(MainControl list) {
  const bool field = list == MainControl::CbInFieldDelimiter;
  std::vector<std::string>& texts = field ? fieldItems_ : lineItems_;
  const auto items = field ? InFieldDelimiterItems() : InLineDelimiterItems();
  texts.assign(items.begin(), items.end());
  const std::optional<DelimiterPair>& codes = OtherCodes(list);
  if (codes) {
    std::string shown = DelimiterCodesText(*codes);
    // Only the text in the list has its plus signs replaced; the prompt and the settings get the
    // codes text as it is.
    std::replace(shown.begin(), shown.end(), '+', ' ');
    texts.push_back("Other code (" + shown + ")...");
  } else {
    texts.emplace_back(kOtherCodeItem);
  }
  // The views point into texts, which must stay unchanged until FillList returns.
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  view_.FillList(list, views);
}

DelimiterPair WindowModel::DelimiterFromList(MainControl list) const {
  const int index = view_.SelectedIndex(list);
  if (list == MainControl::CbInFieldDelimiter) {
    // With no codes stored, the entry for other codes reads as an empty pair, which in the line
    // list means that there is no line delimiter.
    if (index == choices::kOtherFieldDelimiterIndex)
      return otherFieldCodes_.value_or(DelimiterPair{});
    return InFieldDelimiterAt(index);
  }
  if (index == choices::kOtherLineDelimiterIndex) return otherLineCodes_.value_or(DelimiterPair{});
  return InLineDelimiterAt(index);
}

namespace {

// The list's own item for these codes; "Other code..." when it has none.
int ListedIndex(MainControl list, DelimiterPair pair) {
  const bool field = list == MainControl::CbInFieldDelimiter;
  const int other = field ? choices::kOtherFieldDelimiterIndex : choices::kOtherLineDelimiterIndex;
  int index = 0;
  // The bound is tested first, so the fixed items are not asked for the entry behind them. The
  // first match wins.
  while (index < other && (field ? InFieldDelimiterAt(index) : InLineDelimiterAt(index)) != pair) {
    ++index;
  }
  return index;
}

}  // namespace

// Sets a list from a known pair without asking the user. It neither applies the enable rule nor
// schedules a preview; FindDelimiters does both once all its choices are set.
void WindowModel::SelectDelimiter(MainControl list, DelimiterPair pair) {
  const bool field = list == MainControl::CbInFieldDelimiter;
  const int other = field ? choices::kOtherFieldDelimiterIndex : choices::kOtherLineDelimiterIndex;
  const int index = ListedIndex(list, pair);
  if (index == other) {
    // The codes are stored before the refill because the entry's text is made from them.
    OtherCodes(list) = pair;
    FillDelimiterList(list);
  }
  view_.SelectIndex(list, index);
  (field ? fieldIndex_ : lineIndex_) = index;
}

// Runs after the view has already moved to the entry for other codes. picked still holds the
// previous choice, which is what a cancelled prompt returns to; it changes only once codes have
// been read.
void WindowModel::AskOtherCodes(MainControl list) {
  const bool field = list == MainControl::CbInFieldDelimiter;
  int& picked = field ? fieldIndex_ : lineIndex_;
  std::optional<DelimiterPair>& codes = OtherCodes(list);
  std::string typed = codes ? DelimiterCodesText(*codes) : std::string();
  // Asks until the codes can be read or the user gives up. The rejected text is offered again, so
  // a slip can be corrected without typing everything anew. Having no input box counts as giving
  // up.
  for (;;) {
    const auto answer = inputBox_ != nullptr
                            ? inputBox_->AskText(field ? kFieldCodePrompt : kLineCodePrompt, typed)
                            : std::nullopt;
    if (!answer) {
      view_.SelectIndex(list, picked);
      return;
    }
    typed = Trimmed(*answer);
    if (const auto read = ReadDelimiterCodes(typed)) {
      // Codes the list already names are its item, under the name the
      // user knows them by.
      const int listed = ListedIndex(list, *read);
      if (listed !=
          (field ? choices::kOtherFieldDelimiterIndex : choices::kOtherLineDelimiterIndex)) {
        picked = listed;
        view_.SelectIndex(list, picked);
        return;
      }
      // codes refers to the member, so the refill below already shows the new codes.
      codes = read;
      break;
    }
    messageBoxes_.Warn(kBadCodes);
  }
  picked = field ? choices::kOtherFieldDelimiterIndex : choices::kOtherLineDelimiterIndex;
  FillDelimiterList(list);
  view_.SelectIndex(list, picked);
}

void WindowModel::InFieldDelimiterSelected(int index) {
  // fieldIndex_ is left alone in this case, since AskOtherCodes needs the earlier choice to go
  // back to.
  if (index == choices::kOtherFieldDelimiterIndex) {
    AskOtherCodes(MainControl::CbInFieldDelimiter);
  } else {
    fieldIndex_ = index;
  }
  SchedulePreview();
}

void WindowModel::InLineDelimiterSelected(int index) {
  if (index == choices::kOtherLineDelimiterIndex) {
    AskOtherCodes(MainControl::CbInLineDelimiter);
  } else {
    lineIndex_ = index;
  }
  // The index is read from the view because the prompt may have moved the selection: after a
  // cancel or a listed code, the argument no longer says what is selected.
  ApplyEnableRule(view_.SelectedIndex(MainControl::CbInLineDelimiter));
  SchedulePreview();
}

void WindowModel::ChoiceChanged() { SchedulePreview(); }

// Stale labels go at once, not after the delay. Without a timer the preview is read before this
// returns, so callers should have their controls set by then.
void WindowModel::SchedulePreview() {
  ForgetStaleLabels();
  if (timer_ == nullptr) {
    RefreshPreview();
    return;
  }
  timer_->Start(kPreviewDelay, [this] { RefreshPreview(); });
}

void WindowModel::RefreshPreview() {
  using M = MainControl;
  if (running_) {
    // Convert looks at this flag after the run and schedules the preview then.
    previewPending_ = true;
    return;
  }
  previewPending_ = false;
  // The source box may have changed during the delay, so both checks are made again before the
  // options are read; a followed source can also change the destination.
  ForgetStaleLabels();
  FollowTypedSource();
  PreviewGrid grid;
  // With no source the grid stays empty, and showing it removes the rows of the previous preview.
  if (view_.Text(M::TextFileFrom).empty()) {
    grid.status = kNoSourceForPreview;
  } else {
    const ConversionOptions options = OptionsFromControls();
    grid = GridFromPreview(preview_.PreviewSource(options), options.colToRemove);
    grid.status = codec_.TextFromMessage(grid.status);
  }
  view_.ShowGrid(M::GridPreview, grid.columns, grid.lines);
  view_.SetText(M::LbPreviewStatus, grid.status);
}

// Asks the engine for a proposal and puts it into the controls. If nothing is found, the choices
// stay as they are and only the label changes.
void WindowModel::FindDelimiters() {
  using M = MainControl;
  if (running_) return;
  const std::string source = view_.Text(M::TextFileFrom);
  ForgetStaleLabels();
  // Whatever the label says below holds for the choices as they are left.
  detectedChoices_ = ReadingChoicesShown();
  if (source.empty()) {
    view_.SetText(M::LbDetection, kNoSourceForDetection);
    return;
  }
  const Detection found = preview_.DetectChoices(codec_.PathFromText(source));
  if (!found.found) {
    view_.SetText(M::LbDetection,
                  found.summary.empty() ? kNothingFound : codec_.TextFromMessage(found.summary));
    return;
  }
  const ConversionOptions& proposal = found.choices;
  // Automatic for a mark or ASCII; the list holds every encoding detection
  // names.
  if (const int encoding = SourceEncodingIndex(proposal.encoding); encoding >= 0) {
    // A negative index leaves the encoding that was selected.
    view_.SelectIndex(M::CbSourceEncoding, encoding);
  }
  SelectDelimiter(M::CbInFieldDelimiter, proposal.inFieldDelimiter);
  SelectDelimiter(M::CbInLineDelimiter, proposal.inLineDelimiter);
  // A proposal without a line delimiter uses the field count and leaves the separated box as it
  // was; one with a line delimiter does the opposite.
  const bool countsFields = proposal.inLineDelimiter == DelimiterPair{};
  ApplyEnableRule(lineIndex_);
  if (countsFields) {
    view_.SetSpinValue(M::SpinFieldPerLine, proposal.fieldPerLine);
    SpinValueChanged(view_.SpinValue(M::SpinFieldPerLine));
  } else {
    view_.SetChecked(M::CheckSeparated, proposal.separated);
  }
  view_.SetChecked(M::CheckQuoted, proposal.quoted);
  // Taken again after the last change. With the snapshot from the start, ForgetStaleLabels would
  // see other choices and clear the label. SpinValueChanged above may have done so already, which
  // is why the label is written after this.
  detectedChoices_ = ReadingChoicesShown();
  // A confidence of 0.874 reads "87 %"; values outside 0 to 1 are cut to "0 %" or "100 %".
  const std::string percent =
      std::to_string(std::lround(std::clamp(found.confidence, 0.0, 1.0) * 100)) + " %";
  // Taken all the same: the preview shows at once how it reads, which is
  // the check an unsure proposal needs.
  view_.SetText(M::LbDetection, found.sure
                                    ? "Found with " + percent + " confidence."
                                    : "Unsure (" + percent + " confidence); check the preview.");
  SchedulePreview();
}

void WindowModel::ApplyEnableRule(int lineDelimiterIndex) {
  // Relies on item 0 of the line list being the one without a line delimiter.
  const bool countsFields = lineDelimiterIndex == 0;
  view_.SetEnabled(MainControl::SpinFieldPerLine, countsFields);
  view_.SetEnabled(MainControl::TextFieldPerLine, countsFields);
  // Without a line delimiter every field ends with the field delimiter.
  view_.SetEnabled(MainControl::CheckSeparated, !countsFields);
}

void WindowModel::SpinValueChanged(int value) {
  // The count lives in two controls: OptionsFromControls reads the text box, while the settings
  // and the detection snapshot take the spin value. Whoever sets the spin value has to call this
  // to keep them equal.
  view_.SetText(MainControl::TextFieldPerLine, std::to_string(value));
  SchedulePreview();
}

void WindowModel::StepFieldPerLine(StepKey key) {
  using M = MainControl;
  if (running_ || !view_.Enabled(M::TextFieldPerLine)) return;
  // Any key other than Up, Down and PageUp steps a page down.
  const int steps = key == StepKey::Up       ? 1
                    : key == StepKey::Down   ? -1
                    : key == StepKey::PageUp ? kFieldPerLinePageStep
                                             : -kFieldPerLinePageStep;
  // The sum is made in long long because a step from a value near INT_MAX or INT_MIN would
  // overflow an int. It is cut to the range of int before it goes back to the view.
  const long long moved = static_cast<long long>(view_.SpinValue(M::SpinFieldPerLine)) + steps;
  view_.SetSpinValue(M::SpinFieldPerLine,
                     static_cast<int>(std::clamp<long long>(moved, INT_MIN, INT_MAX)));
  // Read back so that the text box follows whatever value the view kept.
  SpinValueChanged(view_.SpinValue(M::SpinFieldPerLine));
}

void WindowModel::BrowseFrom() {
  if (running_) return;
  const auto chosen =
      fileDialog_.AskFileName(kSourceTitle, BrowseFilters(), view_.Text(MainControl::TextFileFrom));
  // Without a chosen name both boxes stay as they are.
  if (chosen) ChooseSource(*chosen);
}

void WindowModel::BrowseTo() {
  if (running_) return;
  const auto chosen = fileDialog_.AskFileName(kDestinationTitle, BrowseFilters(),
                                              view_.Text(MainControl::TextFileTo));
  if (chosen) ChooseDestination(*chosen);
}

// A drop during a run is ignored, and one on any target but the destination box chooses the
// source.
void WindowModel::FileDropped(std::string_view path, DropTarget target) {
  if (running_) return;
  if (target == DropTarget::DestinationBox) {
    ChooseDestination(path);
  } else {
    ChooseSource(path);
  }
}

// Unlike ChooseSource, this does not look for the file, replaces the destination in any case and
// schedules no preview.
void WindowModel::StartWith(std::string_view path) {
  using M = MainControl;
  view_.SetText(M::TextFileFrom, path);
  view_.SetText(M::TextFileTo, ProposedDestinationName(path));
  // Marks the name as followed, so the next refresh does not propose a destination for it again.
  followedSource_ = std::string(path);
  view_.SelectToEnd(M::TextFileFrom, SelectFrom::Start);
  view_.SelectToEnd(M::TextFileTo, SelectFrom::Start);
  ForgetStaleLabels();
}

void WindowModel::FollowTypedSource() {
  using M = MainControl;
  const std::string source = view_.Text(M::TextFileFrom);
  if (source == followedSource_ || source.empty()) return;
  // The name as it grows is no source until it names a file.
  if (fileSystem_.FindFile(codec_.PathFromText(source)).state != FindState::Found) return;
  // An empty result means that the destination keeps its text.
  if (auto destination = FollowingDestination(followedSource_, source, view_.Text(M::TextFileTo))) {
    view_.SetText(M::TextFileTo, *destination);
  }
  // Moved on even if the destination stayed, so the next source is compared with this one and not
  // with an older name.
  followedSource_ = source;
}

// Snapshot of the choices detection can set, compared to tell whether its label still holds.
// Output choices and removal texts are not part of it, so changing them keeps the label.
WindowModel::ReadingChoices WindowModel::ReadingChoicesShown() const {
  using M = MainControl;
  return {DelimiterFromList(M::CbInFieldDelimiter),
          DelimiterFromList(M::CbInLineDelimiter),
          view_.SpinValue(M::SpinFieldPerLine),
          view_.Checked(M::CheckSeparated),
          view_.Checked(M::CheckQuoted),
          view_.SelectedIndex(M::CbSourceEncoding)};
}

void WindowModel::ForgetStaleLabels() {
  using M = MainControl;
  // A run holds its source and choices, and its labels are being set.
  if (running_) return;
  // The source is checked first, since a new one outdates every label here. Storing it in
  // labelsSource_ makes the clearing happen once for each change.
  const std::string source = view_.Text(M::TextFileFrom);
  if (source != labelsSource_) {
    // The last source's confidence, encoding, figures and run status would
    // be read as this one's.
    labelsSource_ = source;
    detectedChoices_.reset();
    view_.SetText(M::LbDetection, "");
    view_.SetText(M::LbSourceEncoding, "");
    view_.SetText(M::LbConvertedField, "");
    view_.SetText(M::LbConvertedLine, "");
    view_.SetText(M::LbTimeLeft, "");
    view_.SetText(M::LbRunStatus, "");
    view_.SetProgress(M::ProgressRead, 0);
  } else if (detectedChoices_ && *detectedChoices_ != ReadingChoicesShown()) {
    // Changed choices outdate only what detection said; the last run's figures still belong to
    // this source.
    detectedChoices_.reset();
    view_.SetText(M::LbDetection, "");
  }
}

// Takes a source picked in the dialog or dropped on the window. If no such file is found, both
// texts stay, no preview is scheduled and only the selections are set.
void WindowModel::ChooseSource(std::string_view path) {
  using M = MainControl;
  bool fromReplaced = false;
  bool toReplaced = false;
  if (fileSystem_.FindFile(codec_.PathFromText(path)).state == FindState::Found) {
    view_.SetText(M::TextFileFrom, path);
    fromReplaced = true;
    if (auto destination = FollowingDestination(followedSource_, path, view_.Text(M::TextFileTo))) {
      view_.SetText(M::TextFileTo, *destination);
      toReplaced = true;
    }
    // Set after the destination was worked out, because FollowingDestination needs the old source
    // and the new one.
    followedSource_ = path;
  }
  // A box whose text was replaced has its caret at the start.
  view_.SelectToEnd(M::TextFileFrom, fromReplaced ? SelectFrom::Start : SelectFrom::Caret);
  view_.SelectToEnd(M::TextFileTo, toReplaced ? SelectFrom::Start : SelectFrom::Caret);
  if (fromReplaced) SchedulePreview();
}

void WindowModel::ChooseDestination(std::string_view path) {
  // The path is taken without looking for a file, as a destination need not exist yet.
  view_.SetText(MainControl::TextFileTo, path);
  view_.SelectToEnd(MainControl::TextFileTo, SelectFrom::Start);
}

// Builds the options for the preview and the run alike, so both read the source by the same
// choices.
ConversionOptions WindowModel::OptionsFromControls() const {
  using M = MainControl;
  ConversionOptions options;
  options.fileFrom = codec_.PathFromText(view_.Text(M::TextFileFrom));
  options.fileTo = codec_.PathFromText(view_.Text(M::TextFileTo));
  options.inFieldDelimiter = DelimiterFromList(M::CbInFieldDelimiter);
  options.inLineDelimiter = DelimiterFromList(M::CbInLineDelimiter);
  // Comes from the text box and not the spin value, so a number typed there counts.
  options.fieldPerLine = ReadNumber(codec_.BytesFromText(view_.Text(M::TextFieldPerLine)));
  options.outLineDelimiter = OutLineDelimiterAt(view_.SelectedIndex(M::CbOutLineDelimiter));
  options.forceDQ = view_.Checked(M::CheckForceDQ);
  options.outFieldDelimiter = OutFieldDelimiterAt(view_.SelectedIndex(M::CbOutFieldDelimiter));
  options.byteOrderMark = view_.Checked(M::CheckByteOrderMark);
  // Like fileFrom, this must be set before the question below, which depends on both.
  options.encoding = SourceEncodingAt(view_.SelectedIndex(M::CbSourceEncoding));
  // The removal texts are compared with the source's bytes, so they go in
  // the source's encoding: UTF-8 text takes them as typed.
  if (RemovalTextsAreUtf8(fileSystem_, options.fileFrom, options.encoding)) {
    options.colToRemove = view_.Text(M::TextColToRemove);
    options.lineToRemove = view_.Text(M::TextLineToRemove);
  } else {
    options.colToRemove = codec_.BytesFromText(view_.Text(M::TextColToRemove));
    options.lineToRemove = codec_.BytesFromText(view_.Text(M::TextLineToRemove));
  }
  // The box is disabled with the line delimiter "None", and has no effect.
  options.separated =
      view_.Checked(M::CheckSeparated) && options.inLineDelimiter != DelimiterPair{};
  options.quoted = view_.Checked(M::CheckQuoted);
  return options;
}

// Starts a run, or asks to stop the one under way, as one button serves both. The second case is a
// nested call made while the run handles events: it notes the wish and returns no outcome, and the
// outer call delivers the result.
std::optional<RunOutcome> WindowModel::Convert() {
  if (running_) {
    if (!stopRequested_ && AskToStop(kStopQuestion)) stopRequested_ = true;
    return std::nullopt;
  }
  // Has to come before running_ is set, since it does nothing during a run.
  ForgetStaleLabels();
  const ConversionOptions options = OptionsFromControls();
  // Everything from here to ending_ belongs to a single run, so state added for a run needs its
  // reset here too.
  heldWarnings_.clear();
  running_ = true;
  stopRequested_ = false;
  closeAfterRun_ = false;
  figuresReported_ = false;
  lastYield_.reset();
  blocksSinceCheck_ = 0;
  bytesRead_ = 0;
  sourceSize_.reset();
  sizeAsked_ = false;
  passStart_.reset();
  source_ = options.fileFrom;
  destination_ = options.fileTo;
  ending_.clear();
  HoldChoices();
  view_.SetText(MainControl::LbSourceEncoding, "");
  view_.SetText(MainControl::LbRunStatus, "");

  // The model passes itself in both roles. Its callbacks can pump events, so handlers of this
  // class may run before this call returns.
  const RunOutcome outcome = ConversionRun(fileSystem_).Run(options, *this, *this);

  // Cleared before the warnings are shown, so that a Warn from here on opens its box at once
  // instead of being held.
  running_ = false;
  ReleaseChoices();
  // A run that ended before it reported any count leaves the figures alone.
  if (figuresReported_) {
    ShowFigures();
    if (outcome == RunOutcome::Completed) {
      // Needed because ShowFigures leaves the bar at 0 when the size is unknown or zero.
      view_.SetProgress(MainControl::ProgressRead, kProgressFull);
    }
    view_.SetText(MainControl::LbTimeLeft, "");
  }
  ShowHeldWarnings();
  // Behind the box the bar showed where the run ended; after it, a bar left
  // part way would look like a run still going on.
  if (figuresReported_ && outcome != RunOutcome::Completed) {
    view_.SetProgress(MainControl::ProgressRead, 0);
  }
  // The box is closed by now: the status keeps what it said of the end.
  if (outcome == RunOutcome::Completed && ending_.empty()) ending_ = kRunCompleted;
  view_.SetText(MainControl::LbRunStatus, codec_.TextFromMessage(ending_));
  // Leaves at once: the choices are not saved and no waiting preview is started, whatever the
  // outcome.
  if (closeAfterRun_) {
    view_.CloseWindow();
    return outcome;
  }
  // An aborted run leaves the stored choices as they were; other outcomes save them, completed or
  // not.
  if (outcome != RunOutcome::Aborted) SaveChoices();
  if (previewPending_) SchedulePreview();
  return outcome;
}

// Returns true only when the window may close now. During a run it returns false, and Convert
// closes the window after the run if the user agreed.
bool WindowModel::CloseRequested() {
  if (!running_) return true;
  if (stopRequested_) {
    // Already stopping: the window goes with the run.
    closeAfterRun_ = true;
  } else if (AskToStop(kCloseQuestion)) {
    stopRequested_ = true;
    closeAfterRun_ = true;
  }
  return false;
}

bool WindowModel::AskToStop(const char* question) {
  // The run has made its own new file by now; a file of the destination's
  // name is the old one, which a stop keeps.
  const char* fate = kStopMakesNoFile;
  switch (fileSystem_.FindFile(destination_).state) {
    case FindState::Found:
      fate = kStopKeepsTheOldFile;
      break;
    case FindState::NotAFile:
      fate = kStopKeepsWhatWasWritten;
      break;
    // If the look-up fails, the question uses the same words as for a missing file.
    case FindState::NotFound:
    case FindState::Failed:
      break;
  }
  return AskYesNo(std::string(question) + " " + fate);
}

void WindowModel::HoldChoices() {
  held_.clear();
  for (const MainControlRow& row : MainControls()) {
    if (!HeldDuringRun(row)) continue;
    // The state is noted before the control is disabled. A field count already disabled by the
    // line delimiter must stay so after the run, which enabling everything would undo. Holding
    // twice would note the disabled states, so this has to be paired with ReleaseChoices.
    held_.emplace_back(row.id, view_.Enabled(row.id));
    view_.SetEnabled(row.id, false);
  }
  view_.SetText(MainControl::CmdConvert, kStopCaption);
}

void WindowModel::ReleaseChoices() {
  for (const auto& [control, enabled] : held_) view_.SetEnabled(control, enabled);
  held_.clear();
  // The caption comes from the control table, so it matches the one the button started with.
  view_.SetText(MainControl::CmdConvert, Row(MainControl::CmdConvert).caption);
}

void WindowModel::SaveChoices() {
  using namespace choices;
  using M = MainControl;
  Write(settings_, kFileFrom, view_.Text(M::TextFileFrom));
  Write(settings_, kFileTo, view_.Text(M::TextFileTo));
  Write(settings_, kInFieldDelimiter, view_.SelectedIndex(M::CbInFieldDelimiter));
  Write(settings_, kInLineDelimiter, view_.SelectedIndex(M::CbInLineDelimiter));
  Write(settings_, kFieldPerLine, view_.SpinValue(M::SpinFieldPerLine));
  Write(settings_, kForceDQ, view_.Checked(M::CheckForceDQ) ? 1 : 0);
  Write(settings_, kOutLineDelimiter, view_.SelectedIndex(M::CbOutLineDelimiter));
  Write(settings_, kColToRemove, view_.Text(M::TextColToRemove));
  Write(settings_, kLineToRemove, view_.Text(M::TextLineToRemove));
  Write(settings_, kSeparated, view_.Checked(M::CheckSeparated) ? 1 : 0);
  Write(settings_, kQuoted, view_.Checked(M::CheckQuoted) ? 1 : 0);
  Write(settings_, kOutFieldDelimiter, view_.SelectedIndex(M::CbOutFieldDelimiter));
  Write(settings_, kByteOrderMark, view_.Checked(M::CheckByteOrderMark) ? 1 : 0);
  Write(settings_, kSourceEncoding, view_.SelectedIndex(M::CbSourceEncoding));
  // Written whichever item is selected, so the entry keeps its codes for later. With no codes the
  // stored text is left as it is.
  if (otherFieldCodes_)
    Write(settings_, kInFieldDelimiterCode, DelimiterCodesText(*otherFieldCodes_));
  if (otherLineCodes_) Write(settings_, kInLineDelimiterCode, DelimiterCodesText(*otherLineCodes_));
  settings_.Flush();
}

void WindowModel::ReportConvertedFields(std::int64_t count) {
  // The count is only stored here; ShowFigures puts it on the screen at the pace of the yields.
  convertedFields_ = count;
  figuresReported_ = true;
}

void WindowModel::ReportConvertedLines(std::int64_t count) {
  convertedLines_ = count;
  figuresReported_ = true;
}

// A source of bytes says nothing: only a text the run converted is named.
void WindowModel::ReportSourceFormat(const SourceFormat& format) {
  const std::string_view name = format.name();
  view_.SetText(MainControl::LbSourceEncoding,
                name.empty() ? std::string() : "Source read as " + std::string(name));
}

void WindowModel::ReportBytesRead(std::uint64_t bytes) {
  bytesRead_ = bytes;
  // The clock starts with the first report of bytes, so time spent before it does not count in the
  // estimate.
  if (!passStart_) passStart_ = clock_.Now();
  if (!sizeAsked_) {
    // The run has the source open by now, and its size is that of the
    // opening: asked once, it holds for the whole pass.
    sizeAsked_ = true;
    // A failure here is not tried again for later blocks. Without a size the bar stays at 0 and no
    // time left is shown.
    if (fileSystem_.FindFile(source_).state == FindState::Found) {
      if (const auto opened = fileSystem_.OpenRead(source_); opened.file) {
        sourceSize_ = opened.file->Size();
      }
    }
  }
}

// Called often, so it is throttled twice: the clock is read only at every kBlocksPerClockCheck-th
// call, and the window is served only once kYieldInterval has passed. The first call of a run
// always goes through, but without a time, so it shows no estimate.
void WindowModel::YieldToWindow() {
  std::optional<std::chrono::steady_clock::time_point> now;
  if (lastYield_) {
    if (++blocksSinceCheck_ < kBlocksPerClockCheck) return;
    blocksSinceCheck_ = 0;
    now = clock_.Now();
    if (*now - *lastYield_ < kYieldInterval) return;
  }
  ShowFigures(now);
  view_.PumpEvents();
  // Read anew because handling events may take long; the interval runs from the end of that work.
  lastYield_ = clock_.Now();
}

void WindowModel::YieldDuringCount() {
  // Reads the clock at each call and shows no figures. It shares lastYield_ with YieldToWindow, so
  // the interval holds across both.
  const auto now = clock_.Now();
  if (lastYield_ && now - *lastYield_ < kYieldInterval) return;
  view_.PumpEvents();
  lastYield_ = clock_.Now();
}

void WindowModel::ShowFigures(std::optional<std::chrono::steady_clock::time_point> now) {
  view_.SetText(MainControl::LbConvertedField, codec_.TextFromCount(convertedFields_));
  view_.SetText(MainControl::LbConvertedLine, codec_.TextFromCount(convertedLines_));
  ShowProgress(now);
}

void WindowModel::ShowProgress(std::optional<std::chrono::steady_clock::time_point> now) {
  using M = MainControl;
  // Also keeps a zero size out of the divisions below.
  if (!sourceSize_ || *sourceSize_ == 0) {
    view_.SetProgress(M::ProgressRead, 0);
    return;
  }
  const std::uint64_t size = *sourceSize_;
  // A file that grew after its size was taken could report more bytes than that, so the share is
  // kept at or below the full bar.
  const std::uint64_t read = std::min(bytesRead_, size);
  // In two steps, so that no size a file system holds overflows.
  const auto share =
      static_cast<int>(read / size * kProgressFull + read % size * kProgressFull / size);
  // With 50 of 200 bytes read, the first term is 0 and the second a quarter of kProgressFull; with
  // all 200 read, the first gives the full bar and the second 0.
  view_.SetProgress(M::ProgressRead, share);
  if (!now || !passStart_) return;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(*now - *passStart_);
  // With no estimate the label keeps its last text.
  if (const auto left = present::TimeLeft(elapsed, read, size)) {
    view_.SetText(M::LbTimeLeft, TimeLeftText(*left));
  }
}

// One failure comes with its hint and what became of the destination, each a
// message of the run: one box a run keeps them together, and the user
// closes one.
void WindowModel::Warn(const RunMessage& message) {
  if (!message.ending.empty()) {
    // ending_ goes to the status line and heldEnding_ into the box. After a stop the status names
    // the stop as well; otherwise it holds the ending alone. If several messages bring an ending,
    // the last one counts.
    ending_ = message.text == kStopped ? message.text + " " + message.ending : message.ending;
    heldEnding_ = codec_.TextFromMessage(message.ending);
  }
  std::string text = codec_.TextFromMessage(WindowMessageText(message));
  // UTF-16 read as bytes is why the rest of the box says what it says.
  if (message.kind() == NoticeKind::Utf16WithoutMark) {
    heldWarnings_.insert(heldWarnings_.begin(), std::move(text));
  } else {
    heldWarnings_.push_back(std::move(text));
  }
  // During a run the texts wait until Convert ends or a question is asked.
  if (!running_) ShowHeldWarnings();
}

void WindowModel::ShowHeldWarnings() {
  if (heldWarnings_.empty()) return;
  std::string text;
  // One warning A with the ending B reads "A B" in a single paragraph; warnings A and C give three
  // paragraphs, A, C and B.
  for (const std::string& warning : heldWarnings_) {
    if (!text.empty()) text += "\n\n";
    text += warning;
  }
  // What became of the destination closes the box: after the one message
  // as its last sentence, after several as a paragraph of its own.
  if (!heldEnding_.empty()) text += (heldWarnings_.size() == 1 ? " " : "\n\n") + heldEnding_;
  // Both are emptied before the box opens, so a call that gets here while it is open does not show
  // them again.
  heldEnding_.clear();
  heldWarnings_.clear();
  // A box holds the window still, so the figures behind it must be the ones
  // the run has reached, not those of the last throttled repaint.
  if (figuresReported_) ShowFigures();
  messageBoxes_.Warn(text);
}

bool WindowModel::AskYesNo(std::string_view question) {
  // A question comes after what led to it.
  ShowHeldWarnings();
  // ShowHeldWarnings skips the figures when no warning is held, so they are brought up to date
  // here before the question opens.
  if (figuresReported_) ShowFigures();
  return messageBoxes_.AskYesNo(codec_.TextFromMessage(question));
}

}  // namespace vorbel
