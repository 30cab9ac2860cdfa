// vorbel-window-bench [--engine] FIELD LINE SOURCE DESTINATION
//
// Presets the choices in a temporary settings file (field and line list
// indexes, the two names), opens the real main window, presses Convert once
// and prints the seconds the command took. With --engine the same run goes
// through ConversionRun with a sink that only stores the figures, the floor
// the window's overhead is measured against.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "vorbel/engine/conversion_run.h"
#include "vorbel/qt/main_window.h"
#include "vorbel/qt/qt_settings_store.h"
#include "vorbel/window/choice_entries.h"

namespace {

using vorbel::RunOutcome;

// Takes the place of the window's message boxes: a modal dialog would wait for a click, and the
// wait would count as conversion time.
class BenchBoxes final : public vorbel::MessageBoxes {
 public:
  void Warn(std::string_view text) override {
    std::fprintf(stderr, "warning: %.*s\n", static_cast<int>(text.size()), text.data());
  }
  bool AskYesNo(std::string_view) override { return true; }  // replace the old output
};

// Serves as both progress and message sink of the engine run. Each report overwrites the last, so
// the final totals remain.
class StoringSink final : public vorbel::ProgressSink, public vorbel::MessageSink {
 public:
  std::int64_t fields = 0;
  std::int64_t lines = 0;
  void ReportConvertedFields(std::int64_t count) override { fields = count; }
  void ReportConvertedLines(std::int64_t count) override { lines = count; }
  void YieldToWindow() override {}
  void Warn(const vorbel::RunMessage& message) override {
    std::fprintf(stderr, "warning: %s\n", message.text.c_str());
  }
  bool AskYesNo(std::string_view) override { return true; }
};

const char* OutcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Completed:
      return "Completed";
    case RunOutcome::Stopped:
      return "Stopped";
    case RunOutcome::Aborted:
      return "Aborted";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  const bool engineOnly = argc == 6 && std::strcmp(argv[1], "--engine") == 0;
  if (argc != 5 && !engineOnly) {
    std::fprintf(stderr, "usage: %s [--engine] FIELD LINE SOURCE DESTINATION\n", argv[0]);
    return 64;
  }
  // Skips the flag, so that args[0] to args[3] are the same four values in both modes.
  char** args = argv + (engineOnly ? 2 : 1);
  QApplication app(argc, argv);
  const QString source = QString::fromLocal8Bit(args[2]);
  const QString destination = QString::fromLocal8Bit(args[3]);

  // The settings live in a directory that is deleted at the end, which keeps the user's own
  // settings out of the run.
  QTemporaryDir settingsDir;
  const QString iniFile = settingsDir.filePath("VORBEL.ini");
  {
    using namespace vorbel::choices;
    vorbel::QtSettingsStore preset(iniFile);
    Write(preset, kFileFrom, source.toStdString());
    Write(preset, kFileTo, destination.toStdString());
    // Text that is no number becomes index 0.
    Write(preset, kInFieldDelimiter, QString(args[0]).toInt());
    Write(preset, kInLineDelimiter, QString(args[1]).toInt());
    // The window reads the same file through a store of its own, so the choices are flushed and
    // this store ends before that one is created.
    preset.Flush();
  }

  BenchBoxes boxes;
  // Only the message boxes are replaced. boxes is declared before the window because the window is
  // given its address and must be destroyed first.
  vorbel::frmVorbel window(std::make_unique<vorbel::QtSettingsStore>(iniFile),
                           vorbel::WindowSeams{nullptr, &boxes, nullptr, nullptr});
  // Starts as Aborted, so a click that never leads to conversionFinished ends with exit code 1.
  RunOutcome outcome = RunOutcome::Aborted;
  QObject::connect(&window, &vorbel::frmVorbel::conversionFinished,
                   [&outcome](RunOutcome finished) { outcome = finished; });
  window.show();
  // Waiting until the window is on screen keeps the work of opening it out of the measured time.
  if (!QTest::qWaitForWindowExposed(&window)) return 1;

  StoringSink sink;
  const auto start = std::chrono::steady_clock::now();
  if (engineOnly) {
    // The options come from the same window's controls, so both modes convert with the same
    // choices.
    outcome = vorbel::ConversionRun().Run(window.OptionsFromControls(), sink, sink);
  } else {
    // click() runs the connected slots before it returns, and no event loop follows, so the
    // conversion has to finish within this call to be measured.
    window.CmdConvert->click();
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  // In window mode the figures are read from the labels, as the user would see them.
  const QString fields =
      engineOnly ? QString::number(sink.fields) : window.LbConvertedField->text();
  const QString lines = engineOnly ? QString::number(sink.lines) : window.LbConvertedLine->text();
  std::printf("%s %.3f s  %s  fields %s  lines %s\n", engineOnly ? "engine" : "window",
              took.count(), OutcomeName(outcome), qPrintable(fields), qPrintable(lines));
  return outcome == RunOutcome::Completed ? 0 : 1;
}
