// frmVorbel's behaviour, apart from any toolkit: the load sequence, the
// enable rule, the two Browse commands and a dropped file, Convert with its
// live figures, closing during a run, and the choices saved after a run.
//
// A view creates the model with itself, the store and the seams, builds its
// controls from the control table, calls Load once before it shows the
// window, and then forwards the user's events to the handlers below.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/conversion_run.h"
#include "vorbel/engine/preview.h"
#include "vorbel/engine/sinks.h"
#include "vorbel/window/destination_name.h"
#include "vorbel/window/preview_grid.h"
#include "vorbel/window/settings_store.h"
#include "vorbel/window/window_seams.h"
#include "vorbel/window/window_view.h"

namespace vorbel {

// The file dialog's filter list, the first entry selected at first.
std::span<const FileFilter> BrowseFilters();

inline constexpr char kSourceTitle[] = "Source Text File";
inline constexpr char kDestinationTitle[] = "Destination CSV (Comma Separated Value) File";
inline constexpr char kStopQuestion[] = "Stop the conversion?";
inline constexpr char kCloseQuestion[] = "Stop the conversion and close the window?";
// What a stop does to the destination, said after either question.
inline constexpr char kStopKeepsTheOldFile[] = "The destination will be left unchanged.";
inline constexpr char kStopMakesNoFile[] = "No destination file will be made.";
inline constexpr char kStopKeepsWhatWasWritten[] = "What was written so far stays there.";
// The status after a run that reached the end of the source.
inline constexpr char kRunCompleted[] = "Converted to the end of the source.";
// Convert's caption while a run goes on.
inline constexpr char kStopCaption[] = "&Stop";

// Repainting at every 512-byte block would cost more than the conversion:
// the window is pumped at the first block, then at most once per interval.
inline constexpr std::chrono::milliseconds kYieldInterval{30};
// Blocks between two looks at the clock: 32 KiB of source, far less than the
// interval at any speed a disk delivers.
inline constexpr int kBlocksPerClockCheck = 64;

// Page Up and Page Down in the field-count box move it this far.
inline constexpr int kFieldPerLinePageStep = 10;
// The preview waits this long after a change, so typing a name is not held
// up by a look at every prefix of it; with the engine's bound on its work
// the grid still follows within a tenth of a second.
inline constexpr std::chrono::milliseconds kPreviewDelay{40};

inline constexpr char kOtherCodeItem[] = "Other code...";
inline constexpr char kFieldCodePrompt[] =
    "Field delimiter: a code from 1 to 255 (not 34), or two joined by +, "
    "for example 58 for a colon or 13+10 for CR LF.";
inline constexpr char kLineCodePrompt[] =
    "Line delimiter: a code from 1 to 255 (not 34), or two joined by +, "
    "for example 30 for RS or 13+10 for CR LF.";
inline constexpr char kBadCodes[] =
    "That is not a delimiter code. Type a number from 1 to 255 other than 34, "
    "or two such numbers joined by +, such as 58 or 13+10.";
inline constexpr char kNoSourceForPreview[] = "Choose a source file to see its first lines here.";
inline constexpr char kNoSourceForDetection[] = "Choose a source file first.";
inline constexpr char kNothingFound[] = "Nothing clear was found; the choices stay as they were.";

// Where a dropped file landed.
enum class DropTarget { Window, DestinationBox };

class WindowModel final : public ProgressSink, public MessageSink {
 public:
  // The view, the store and the seams outlive the model.
  WindowModel(WindowView& view, SettingsStore& settings, WindowSeams seams);
  ~WindowModel() override;
  WindowModel(const WindowModel&) = delete;
  WindowModel& operator=(const WindowModel&) = delete;

  // The load sequence: fills the lists and restores every control from the
  // store, entry by entry.
  void Load();

  // The user's events.
  void BrowseFrom();
  void BrowseTo();
  // Starts a run and returns its outcome once it has ended. Pressed again
  // during the run, it asks whether to stop and returns nullopt at once.
  std::optional<RunOutcome> Convert();
  void InFieldDelimiterSelected(int index);
  void InLineDelimiterSelected(int index);
  void SpinValueChanged(int value);
  // Up, Down, Page Up and Page Down in the field-count box: the spinner's
  // value moves by 1 or kFieldPerLinePageStep, as the spinner beside it
  // does, within its range.
  void StepFieldPerLine(StepKey key);
  // Ignored during a run, which holds its choices.
  // The source name or a choice without a handler of its own was changed by
  // the user: the preview follows.
  void ChoiceChanged();
  // Sets the reading choices to the engine's proposal for the source, or
  // says that none was clear and changes nothing.
  void FindDelimiters();
  // The grid and its status lines for the source and choices as they stand;
  // during a run it waits for the run's end.
  void RefreshPreview();
  void FileDropped(std::string_view path, DropTarget target);
  // True when the window may close now. During a run it asks "Stop the
  // conversion?" as a second Convert does: after Yes the run stops at its
  // next block and the model closes the window (CloseWindow) once the run
  // has ended, without saving; after No the run goes on. False either way.
  bool CloseRequested();

  // A file handed to the program when it starts (`vorbel FILE`, "Open
  // with"): the source, and the name proposed for it the destination,
  // whatever the boxes were restored with.
  void StartWith(std::string_view path);

  // The steps after the source dialog, shared with a dropped file.
  void ChooseSource(std::string_view path);
  void ChooseDestination(std::string_view path);
  // Builds the record for one run from the controls as they stand.
  ConversionOptions OptionsFromControls() const;
  void SaveChoices();

  bool Running() const { return running_; }

  // ProgressSink
  void ReportConvertedFields(std::int64_t count) override;
  void ReportConvertedLines(std::int64_t count) override;
  void ReportBytesRead(std::uint64_t bytes) override;
  void YieldToWindow() override;
  void ReportSourceFormat(const SourceFormat& format) override;
  bool StopRequested() const override { return stopRequested_; }
  void YieldDuringCount() override;

  // MessageSink
  void Warn(const RunMessage& message) override;
  bool AskYesNo(std::string_view question) override;

 private:
  // The choices Find delimiters sets, as the controls hold them.
  struct ReadingChoices {
    DelimiterPair field;
    DelimiterPair line;
    int fieldPerLine = 0;
    bool separated = false;
    bool quoted = false;
    int encoding = 0;
    bool operator==(const ReadingChoices&) const = default;
  };
  ReadingChoices ReadingChoicesShown() const;
  // Clears the labels that speak of another source than the one named now,
  // and the detection's word once the choices it spoke of were changed.
  void ForgetStaleLabels();
  // A source typed into its box that names a file: the destination may
  // follow it as it follows a chosen one.
  void FollowTypedSource();
  void ShowHeldWarnings();
  void ApplyEnableRule(int lineDelimiterIndex);
  // Asks whether to stop (`question`, then what a stop does to the
  // destination); true for Yes.
  bool AskToStop(const char* question);
  void HoldChoices();
  void ReleaseChoices();
  void ShowFigures(std::optional<std::chrono::steady_clock::time_point> now = std::nullopt);
  void ShowProgress(std::optional<std::chrono::steady_clock::time_point> now);
  void SchedulePreview();
  // The item "Other code..." was picked: asks for the codes, and on Cancel
  // goes back to the item picked before.
  void AskOtherCodes(MainControl list);
  void FillDelimiterList(MainControl list);
  std::optional<DelimiterPair>& OtherCodes(MainControl list);
  const std::optional<DelimiterPair>& OtherCodes(MainControl list) const;
  DelimiterPair DelimiterFromList(MainControl list) const;
  void SelectDelimiter(MainControl list, DelimiterPair pair);

  WindowView& view_;
  SettingsStore& settings_;
  FileDialog& fileDialog_;
  MessageBoxes& messageBoxes_;
  FileSystem& fileSystem_;
  const Clock& clock_;
  const TextCodec& codec_;
  Timer* timer_;
  InputBox* inputBox_;
  class EnginePreview;
  std::unique_ptr<PreviewEngine> ownPreview_;
  PreviewEngine& preview_;

  bool running_ = false;
  bool stopRequested_ = false;
  bool closeAfterRun_ = false;
  std::filesystem::path destination_;
  // How the run's last message said it ended, for the status after it.
  std::string ending_;
  // The same sentence for the box, held with its message.
  std::string heldEnding_;
  bool figuresReported_ = false;
  std::int64_t convertedFields_ = 0;
  std::int64_t convertedLines_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastYield_;
  int blocksSinceCheck_ = 0;
  // The controls disabled for the run, with whether each was enabled.
  std::vector<std::pair<MainControl, bool>> held_;
  // The main pass's progress through the source; its size is asked of the
  // file system at the first read.
  std::uint64_t bytesRead_ = 0;
  std::optional<std::uint64_t> sourceSize_;
  bool sizeAsked_ = false;
  std::optional<std::chrono::steady_clock::time_point> passStart_;
  std::filesystem::path source_;

  std::optional<DelimiterPair> otherFieldCodes_;
  std::optional<DelimiterPair> otherLineCodes_;
  std::vector<std::string> fieldItems_;
  std::vector<std::string> lineItems_;
  // The items picked last, for a cancelled "Other code...".
  int fieldIndex_ = 0;
  int lineIndex_ = 0;
  bool previewPending_ = false;
  // The source that the detection, encoding and figure labels speak of.
  std::string labelsSource_;
  // The choices as the detection label found or left them; none while it
  // is empty.
  std::optional<ReadingChoices> detectedChoices_;
  // The last source that named a file: the destination box may hold the
  // name proposed for it.
  std::string followedSource_;
  // A run's messages, shown in one box when it ends.
  std::vector<std::string> heldWarnings_;
};

}  // namespace vorbel
