// frmVorbel, the main window on Qt: its controls, built from the control
// table, and the forwarding of the user's events to the window model, which
// holds the behaviour.
#pragma once

#include <QWidget>
#include <map>
#include <memory>

#include "vorbel/engine/conversion_run.h"
#include "vorbel/qt/qt_seams.h"
#include "vorbel/window/settings_store.h"
#include "vorbel/window/window_model.h"
#include "vorbel/window/window_view.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace vorbel {

class UpDown;

class frmVorbel : public QWidget, private WindowView {
  Q_OBJECT

 public:
  // Null seams take the real dialog, boxes, browser and file system.
  explicit frmVorbel(std::unique_ptr<SettingsStore> settings, WindowSeams seams = {},
                     QWidget* parent = nullptr);
  ~frmVorbel() override;

  bool Running() const { return model_->Running(); }
  // A file handed to the program: the source, with its proposed destination.
  // A relative name is taken from the current folder.
  void StartWith(const QString& path);
  ConversionOptions OptionsFromControls() const { return model_->OptionsFromControls(); }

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
  QCheckBox* CheckSeparated;
  QGroupBox* Frame1;
  QLabel* Label9;
  QComboBox* CbOutLineDelimiter;
  QCheckBox* CheckForceDQ;
  QLabel* Label13;
  QComboBox* CbOutFieldDelimiter;
  QCheckBox* CheckByteOrderMark;
  QLabel* LbSourceEncoding;
  QLabel* LbRunStatus;
  QLabel* Label14;
  QComboBox* CbSourceEncoding;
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
  QCheckBox* CheckQuoted;
  QProgressBar* ProgressRead;
  QLabel* LbTimeLeft;
  QPushButton* CmdFindDelimiters;
  QLabel* LbDetection;
  QGroupBox* FramePreview;
  QLabel* LbPreviewStatus;
  QTableWidget* GridPreview;
  FileDialog* CommonDialog;

 public slots:
  // A second press during a run offers to stop it.
  void Convert();
  void ShowAbout();

 signals:
  void conversionFinished(vorbel::RunOutcome outcome);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void ConnectControls();
  QWidget* Widget(MainControl control) const;

  // WindowView
  std::string Text(MainControl control) const override;
  void SetText(MainControl control, std::string_view text) override;
  void SelectToEnd(MainControl box, SelectFrom from) override;
  void FillList(MainControl list, std::span<const std::string_view> items) override;
  int SelectedIndex(MainControl list) const override;
  void SelectIndex(MainControl list, int index) override;
  bool Checked(MainControl box) const override;
  void SetChecked(MainControl box, bool ticked) override;
  void SetSpinRange(MainControl spin, int low, int high) override;
  int SpinValue(MainControl spin) const override;
  void SetSpinValue(MainControl spin, int value) override;
  void SetProgress(MainControl bar, int value) override;
  void ShowGrid(MainControl grid, std::span<const std::string> columns,
                std::span<const GridLine> lines) override;
  bool Enabled(MainControl control) const override;
  void SetEnabled(MainControl control, bool enabled) override;
  void PumpEvents() override;
  void CloseWindow() override;

  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<FileDialog> ownFileDialog_;
  std::unique_ptr<MessageBoxes> ownMessageBoxes_;
  std::unique_ptr<UrlOpener> ownUrlOpener_;
  std::unique_ptr<InputBox> ownInputBox_;
  QtTimer previewTimer_;
  UrlOpener* urlOpener_;
  QtTextCodec codec_;
  std::map<MainControl, QWidget*> controls_;
  // A list's selection changed by the user: its activation that follows is
  // not a second pick of the same item.
  bool listChanged_ = false;
  std::unique_ptr<WindowModel> model_;
};

}  // namespace vorbel
