// frmVorbel, the main window: every choice of a conversion as the state of
// its controls, the two file dialogs, Convert with the live figures, and the
// choices remembered between starts.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "vorbel/conversion_options.h"
#include "vorbel/conversion_run.h"
#include "vorbel/settings_store.h"
#include "vorbel/sinks.h"
#include "vorbel/window_seams.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vorbel {

class FileSystem;
class UpDown;

// The source path up to and including its last ".", anywhere in the path,
// followed by "csv"; empty when the path has no ".".
QString ProposedDestinationName(const QString& source);

// The file dialog's filter list, the first entry selected at first.
QStringList BrowseFilters();

inline constexpr char kStopQuestion[] = "Stop the conversion?";

// The parts a test replaces; a null pointer takes the real one.
struct WindowSeams {
  FileDialog* fileDialog = nullptr;
  MessageBoxes* messageBoxes = nullptr;
  UrlOpener* urlOpener = nullptr;
  FileSystem* fileSystem = nullptr;
};

class frmVorbel : public QWidget, public ProgressSink, public MessageSink {
  Q_OBJECT

 public:
  explicit frmVorbel(std::unique_ptr<SettingsStore> settings, WindowSeams seams = {},
                     QWidget* parent = nullptr);
  ~frmVorbel() override;

  bool Running() const { return running_; }
  SettingsStore& Settings() { return *settings_; }
  // Builds the record for one run from the controls as they stand.
  ConversionOptions OptionsFromControls() const;

  // ProgressSink
  void ReportConvertedFields(std::int64_t count) override;
  void ReportConvertedLines(std::int64_t count) override;
  void YieldToWindow() override;
  bool StopRequested() const override { return stopRequested_; }

  // MessageSink
  void Warn(std::string_view text) override;
  bool AskYesNo(std::string_view question) override;

  // The controls, under their own names.
  QGroupBox* FrameFile;
  QLabel* Label1;
  QLineEdit* TextFileFrom;
  QPushButton* CmdBrowseFrom;
  QLabel* Label2;
  QLineEdit* TextFileTo;
  QPushButton* CmdBrowseTo;
  QGroupBox* FrameOption;
  QGroupBox* FrameInOption;
  QLabel* Label8;
  QComboBox* CbInFieldDelimiter;
  QLabel* Label10;
  QComboBox* CbInLineDelimiter;
  QLabel* Label3;
  QLineEdit* TextFieldPerLine;
  UpDown* SpinFieldPerLine;
  QGroupBox* Frame1;
  QLabel* Label9;
  QComboBox* CbOutLineDelimiter;
  QCheckBox* CheckForceDQ;
  QGroupBox* Frame2;
  QLabel* Label4;
  QLineEdit* TextColToRemove;
  QLabel* Label5;
  QLabel* Label6;
  QLineEdit* TextLineToRemove;
  QLabel* Label7;
  QPushButton* CmdConvert;
  QGroupBox* FrameConvert;
  QLabel* LbConvertedLine;
  QLabel* LbConvertedField;
  QLabel* Label12;
  QLabel* Label11;
  QPushButton* CmdAbout;
  FileDialog* CommonDialog;

 public slots:
  void BrowseFrom();
  void BrowseTo();
  // A second press during a run offers to stop it.
  void Convert();
  void ShowAbout();
  // The steps after the source dialog, shared with a file dropped on the window.
  void ChooseSource(const QString& path);
  void ChooseDestination(const QString& path);
  void SaveChoices();

 signals:
  void conversionFinished(vorbel::RunOutcome outcome);

 protected:
  // During a run the close waits: the run stops at its next block, then the
  // window closes without saving.
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void ConnectControls();
  void Load();
  void ApplyEnableRule(int lineDelimiterIndex);
  void ShowFigures();

  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<FileDialog> ownFileDialog_;
  std::unique_ptr<MessageBoxes> ownMessageBoxes_;
  std::unique_ptr<UrlOpener> ownUrlOpener_;
  MessageBoxes* messageBoxes_;
  UrlOpener* urlOpener_;
  FileSystem* fileSystem_;

  bool running_ = false;
  bool stopRequested_ = false;
  bool closeAfterRun_ = false;
  bool figuresReported_ = false;
  std::int64_t convertedFields_ = 0;
  std::int64_t convertedLines_ = 0;
  QElapsedTimer sinceYield_;
  int blocksSinceCheck_ = 0;
};

}  // namespace vorbel
