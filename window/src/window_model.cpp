#include "vorbel/window_model.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

#include "vorbel/choice_entries.h"
#include "vorbel/file_system.h"

namespace vorbel {

namespace {

// The exports users convert come by many extensions; a plain text filter
// alone hid them.
constexpr std::array kFilters = {
    FileFilter{"Delimited text (*.txt;*.tsv;*.tab;*.csv;*.dat)", "*.txt;*.tsv;*.tab;*.csv;*.dat"},
    FileFilter{"Text Files (*.TXT)", "*.txt"}, FileFilter{"All Files (*.*)", "*.*"}};

const SteadyClock kSteadyClock;
const TextCodec kPlainCodec;

template <typename Seam>
Seam& Required(Seam* seam) {
  // A view that forgets its dialog or boxes cannot show the window at all.
  if (seam == nullptr) std::abort();
  return *seam;
}

}  // namespace

std::string ProposedDestinationName(std::string_view source) {
  const std::size_t folderEnd = source.find_last_of("/\\");
  const std::size_t nameStart = folderEnd == std::string_view::npos ? 0 : folderEnd + 1;
  if (nameStart == source.size()) return {};
  const std::size_t dot = source.rfind('.');
  if (dot == std::string_view::npos || dot <= nameStart) return std::string(source) + ".csv";
  const std::string_view stem = source.substr(0, dot);
  const std::string_view extension = source.substr(dot);
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  const bool isCsv =
      extension.size() == 4 &&
      std::equal(extension.begin(), extension.end(), std::string_view(".csv").begin(),
                 [&](char a, char b) { return lower(a) == b; });
  // Proposing the source itself would only make Convert refuse it.
  if (isCsv) return std::string(stem) + ".converted.csv";
  return std::string(stem) + ".csv";
}

std::string WindowMessageText(const RunMessage& message) {
  if (!message.platformFailure()) return message.text;
  const char* doing = "Cannot use ";
  switch (message.operation) {
    case FileOperation::Search:
      doing = "Cannot look for ";
      break;
    case FileOperation::Open:
      doing = "Cannot open ";
      break;
    case FileOperation::Read:
      doing = "Cannot read ";
      break;
    case FileOperation::CheckWrite:
      doing = "Cannot check whether you may replace ";
      break;
    case FileOperation::Delete:
      doing = "Cannot delete ";
      break;
    case FileOperation::Create:
      doing = "Cannot create ";
      break;
    case FileOperation::Write:
      doing = "Cannot write ";
      break;
    case FileOperation::Close:
      doing = "Cannot finish writing ";
      break;
    default:
      break;
  }
  return doing + message.fileName + ": " + message.text;
}

std::string TimeLeftText(std::chrono::milliseconds left) {
  const std::int64_t seconds = std::max<std::int64_t>(0, (left.count() + 999) / 1000);
  const auto twoDigits = [](std::int64_t value) {
    std::string digits = std::to_string(value);
    if (digits.size() < 2) digits.insert(digits.begin(), '0');
    return digits;
  };
  std::string text = "Time left: ";
  if (seconds >= 3600) {
    text += std::to_string(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60);
  } else {
    text += std::to_string(seconds / 60);
  }
  return text + ":" + twoDigits(seconds % 60);
}

std::span<const FileFilter> BrowseFilters() { return kFilters; }

WindowModel::WindowModel(WindowView& view, SettingsStore& settings, WindowSeams seams)
    : view_(view),
      settings_(settings),
      fileDialog_(Required(seams.fileDialog)),
      messageBoxes_(Required(seams.messageBoxes)),
      fileSystem_(seams.fileSystem != nullptr ? *seams.fileSystem : RealFileSystem()),
      clock_(seams.clock != nullptr ? *seams.clock : kSteadyClock),
      codec_(seams.codec != nullptr ? *seams.codec : kPlainCodec) {}

void WindowModel::Load() {
  using namespace choices;
  using M = MainControl;
  view_.SetSpinRange(M::SpinFieldPerLine, kFieldPerLine.low, kFieldPerLine.high);
  view_.SetText(M::TextFileFrom, Read(settings_, kFileFrom));
  view_.SetText(M::TextFileTo, Read(settings_, kFileTo));
  view_.FillList(M::CbInFieldDelimiter, InFieldDelimiterItems());
  view_.SelectIndex(M::CbInFieldDelimiter, Read(settings_, kInFieldDelimiter));
  view_.FillList(M::CbInLineDelimiter, InLineDelimiterItems());
  const int lineDelimiter = Read(settings_, kInLineDelimiter);
  view_.SelectIndex(M::CbInLineDelimiter, lineDelimiter);
  ApplyEnableRule(lineDelimiter);
  const int fieldPerLine = Read(settings_, kFieldPerLine);
  view_.SetSpinValue(M::SpinFieldPerLine, fieldPerLine);
  SpinValueChanged(view_.SpinValue(M::SpinFieldPerLine));
  view_.FillList(M::CbOutLineDelimiter, OutLineDelimiterItems());
  view_.SelectIndex(M::CbOutLineDelimiter, Read(settings_, kOutLineDelimiter));
  view_.SetChecked(M::CheckForceDQ, Read(settings_, kForceDQ) == 1);
  view_.SetText(M::TextColToRemove, Read(settings_, kColToRemove));
  view_.SetText(M::TextLineToRemove, Read(settings_, kLineToRemove));
  view_.SetChecked(M::CheckSeparated, Read(settings_, kSeparated) == 1);
  view_.SetChecked(M::CheckQuoted, Read(settings_, kQuoted) == 1);
}

void WindowModel::InLineDelimiterSelected(int index) { ApplyEnableRule(index); }

void WindowModel::ApplyEnableRule(int lineDelimiterIndex) {
  const bool countsFields = lineDelimiterIndex == 0;
  view_.SetEnabled(MainControl::SpinFieldPerLine, countsFields);
  view_.SetEnabled(MainControl::TextFieldPerLine, countsFields);
  // Without a line delimiter every field ends with the field delimiter.
  view_.SetEnabled(MainControl::CheckSeparated, !countsFields);
}

void WindowModel::SpinValueChanged(int value) {
  view_.SetText(MainControl::TextFieldPerLine, std::to_string(value));
}

void WindowModel::StepFieldPerLine(int steps) {
  using M = MainControl;
  if (running_ || !view_.Enabled(M::TextFieldPerLine)) return;
  const long long moved = static_cast<long long>(view_.SpinValue(M::SpinFieldPerLine)) + steps;
  view_.SetSpinValue(M::SpinFieldPerLine,
                     static_cast<int>(std::clamp<long long>(moved, INT_MIN, INT_MAX)));
  SpinValueChanged(view_.SpinValue(M::SpinFieldPerLine));
}

void WindowModel::BrowseFrom() {
  if (running_) return;
  const auto chosen =
      fileDialog_.AskFileName(kSourceTitle, BrowseFilters(), view_.Text(MainControl::TextFileFrom));
  if (chosen) ChooseSource(*chosen);
}

void WindowModel::BrowseTo() {
  if (running_) return;
  const auto chosen = fileDialog_.AskFileName(kDestinationTitle, BrowseFilters(),
                                              view_.Text(MainControl::TextFileTo));
  if (chosen) ChooseDestination(*chosen);
}

void WindowModel::FileDropped(std::string_view path, DropTarget target) {
  if (running_) return;
  if (target == DropTarget::DestinationBox) {
    ChooseDestination(path);
  } else {
    ChooseSource(path);
  }
}

void WindowModel::StartWith(std::string_view path) {
  using M = MainControl;
  view_.SetText(M::TextFileFrom, path);
  view_.SetText(M::TextFileTo, ProposedDestinationName(path));
  view_.SelectToEnd(M::TextFileFrom, SelectFrom::Start);
  view_.SelectToEnd(M::TextFileTo, SelectFrom::Start);
}

void WindowModel::ChooseSource(std::string_view path) {
  using M = MainControl;
  bool fromReplaced = false;
  bool toReplaced = false;
  if (fileSystem_.FindFile(codec_.PathFromText(path)).state == FindState::Found) {
    view_.SetText(M::TextFileFrom, path);
    fromReplaced = true;
    if (view_.Text(M::TextFileTo).empty()) {
      view_.SetText(M::TextFileTo, ProposedDestinationName(path));
      toReplaced = true;
    }
  }
  // A box whose text was replaced has its caret at the start.
  view_.SelectToEnd(M::TextFileFrom, fromReplaced ? SelectFrom::Start : SelectFrom::Caret);
  view_.SelectToEnd(M::TextFileTo, toReplaced ? SelectFrom::Start : SelectFrom::Caret);
}

void WindowModel::ChooseDestination(std::string_view path) {
  view_.SetText(MainControl::TextFileTo, path);
  view_.SelectToEnd(MainControl::TextFileTo, SelectFrom::Start);
}

ConversionOptions WindowModel::OptionsFromControls() const {
  using M = MainControl;
  ConversionOptions options;
  options.fileFrom = codec_.PathFromText(view_.Text(M::TextFileFrom));
  options.fileTo = codec_.PathFromText(view_.Text(M::TextFileTo));
  options.inFieldDelimiter = InFieldDelimiterAt(view_.SelectedIndex(M::CbInFieldDelimiter));
  options.inLineDelimiter = InLineDelimiterAt(view_.SelectedIndex(M::CbInLineDelimiter));
  options.fieldPerLine = ReadNumber(codec_.BytesFromText(view_.Text(M::TextFieldPerLine)));
  options.outLineDelimiter = OutLineDelimiterAt(view_.SelectedIndex(M::CbOutLineDelimiter));
  options.forceDQ = view_.Checked(M::CheckForceDQ);
  options.colToRemove = codec_.BytesFromText(view_.Text(M::TextColToRemove));
  options.lineToRemove = codec_.BytesFromText(view_.Text(M::TextLineToRemove));
  // The box is disabled with the line delimiter "None", and has no effect.
  options.separated =
      view_.Checked(M::CheckSeparated) && options.inLineDelimiter != DelimiterPair{};
  options.quoted = view_.Checked(M::CheckQuoted);
  return options;
}

std::optional<RunOutcome> WindowModel::Convert() {
  if (running_) {
    if (!stopRequested_ && AskYesNo(kStopQuestion)) stopRequested_ = true;
    return std::nullopt;
  }
  const ConversionOptions options = OptionsFromControls();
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
  HoldChoices();

  const RunOutcome outcome = ConversionRun(fileSystem_).Run(options, *this, *this);

  running_ = false;
  ReleaseChoices();
  if (figuresReported_) {
    ShowFigures();
    if (outcome == RunOutcome::Completed)
      view_.SetProgress(MainControl::ProgressRead, kProgressFull);
    view_.SetText(MainControl::LbTimeLeft, "");
  }
  if (closeAfterRun_) {
    view_.CloseWindow();
  } else if (outcome != RunOutcome::Aborted) {
    SaveChoices();
  }
  return outcome;
}

bool WindowModel::CloseRequested() {
  if (!running_) return true;
  if (stopRequested_) {
    // Already stopping: the window goes with the run.
    closeAfterRun_ = true;
  } else if (AskYesNo(kStopQuestion)) {
    stopRequested_ = true;
    closeAfterRun_ = true;
  }
  return false;
}

void WindowModel::HoldChoices() {
  held_.clear();
  for (const MainControlRow& row : MainControls()) {
    if (!HeldDuringRun(row)) continue;
    held_.emplace_back(row.id, view_.Enabled(row.id));
    view_.SetEnabled(row.id, false);
  }
  view_.SetText(MainControl::CmdConvert, kStopCaption);
}

void WindowModel::ReleaseChoices() {
  for (const auto& [control, enabled] : held_) view_.SetEnabled(control, enabled);
  held_.clear();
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
  settings_.Flush();
}

void WindowModel::ReportConvertedFields(std::int64_t count) {
  convertedFields_ = count;
  figuresReported_ = true;
}

void WindowModel::ReportConvertedLines(std::int64_t count) {
  convertedLines_ = count;
  figuresReported_ = true;
}

void WindowModel::ReportBytesRead(std::uint64_t bytes) {
  bytesRead_ = bytes;
  if (!passStart_) passStart_ = clock_.Now();
  if (!sizeAsked_) {
    // The run has the source open by now, and its size is that of the
    // opening: asked once, it holds for the whole pass.
    sizeAsked_ = true;
    if (fileSystem_.FindFile(source_).state == FindState::Found) {
      if (const auto opened = fileSystem_.OpenRead(source_); opened.file) {
        sourceSize_ = opened.file->Size();
      }
    }
  }
}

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
  lastYield_ = clock_.Now();
}

void WindowModel::ShowFigures(std::optional<std::chrono::steady_clock::time_point> now) {
  view_.SetText(MainControl::LbConvertedField, codec_.TextFromCount(convertedFields_));
  view_.SetText(MainControl::LbConvertedLine, codec_.TextFromCount(convertedLines_));
  ShowProgress(now);
}

void WindowModel::ShowProgress(std::optional<std::chrono::steady_clock::time_point> now) {
  using M = MainControl;
  if (!sourceSize_ || *sourceSize_ == 0) {
    view_.SetProgress(M::ProgressRead, 0);
    return;
  }
  const std::uint64_t size = *sourceSize_;
  const std::uint64_t read = std::min(bytesRead_, size);
  // In two steps, so that no size a file system holds overflows.
  const auto share =
      static_cast<int>(read / size * kProgressFull + read % size * kProgressFull / size);
  view_.SetProgress(M::ProgressRead, share);
  if (!now || !passStart_ || read == 0) return;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(*now - *passStart_);
  if (elapsed < kTimeLeftAfter) return;
  // At the pace so far.
  const double left = static_cast<double>(elapsed.count()) * static_cast<double>(size - read) /
                      static_cast<double>(read);
  view_.SetText(M::LbTimeLeft,
                TimeLeftText(std::chrono::milliseconds(static_cast<std::int64_t>(left))));
}

// A box holds the window still, so the figures behind it must be the ones
// the run has reached, not those of the last throttled repaint.
void WindowModel::Warn(const RunMessage& message) {
  if (figuresReported_) ShowFigures();
  messageBoxes_.Warn(codec_.TextFromMessage(WindowMessageText(message)));
}

bool WindowModel::AskYesNo(std::string_view question) {
  if (figuresReported_) ShowFigures();
  return messageBoxes_.AskYesNo(codec_.TextFromMessage(question));
}

}  // namespace vorbel
