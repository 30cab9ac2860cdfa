#include "vorbel/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QUrl>
#include <span>
#include <string_view>

#include "vorbel/about_window.h"
#include "vorbel/choice_entries.h"
#include "vorbel/file_system.h"
#include "vorbel/up_down.h"
#include "vorbel/window_text.h"
#include "window_layout.h"

namespace vorbel {

namespace {

// Repainting at every 512-byte block would cost more than the conversion.
constexpr qint64 kYieldIntervalMs = 30;
// Blocks between two looks at the clock: 32 KiB of source, far less than
// the interval at any speed a disk delivers.
constexpr int kBlocksPerClockCheck = 64;

constexpr char kSourceTitle[] = "Source Text File";
constexpr char kDestinationTitle[] = "Destination CSV (Comma Separated Value) File";

// A check box whose caption wraps within its width, as the narrow quoting
// box needs.
class WrappingCheckBox final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_CheckBox, option);
    option.text = caption;
    const QRect captionRect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    painter.drawItemText(captionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                         option.palette, isEnabled(), caption, QPalette::WindowText);
  }
};

// A frame as designed: an etched edge with the caption set into its top line.
// The children's positions count from the frame's outer corner.
class CaptionFrame final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const QRect edge = rect().adjusted(0, metrics.height() / 2, -2, -2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(edge);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(edge.translated(1, 1));
    const QRect caption(6, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    painter.fillRect(caption, palette().window());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
  }
};

void Fill(QComboBox* list, std::span<const std::string_view> items) {
  const QSignalBlocker quiet(list);
  for (const std::string_view item : items) {
    list->addItem(QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size())));
  }
  // The list gets its selection from the stored entry, not from its first item.
  list->setCurrentIndex(-1);
}

// The selection runs from the caret to the end of the text; a box whose text
// was just replaced has its caret at the start.
void SelectFromCaret(QLineEdit* box, bool replaced) {
  const int start = replaced ? 0 : box->cursorPosition();
  box->setSelection(start, static_cast<int>(box->text().size()));
}

QLineEdit* TextBox(QWidget* parent) {
  auto* box = new QLineEdit(parent);
  // Files dropped anywhere go to the window, which decides what they mean.
  box->setAcceptDrops(false);
  return box;
}

QPushButton* Button(const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

QString ProposedDestinationName(const QString& source) {
  const qsizetype dot = source.lastIndexOf('.');
  if (dot < 0) return QString();
  return source.left(dot + 1) + "csv";
}

QStringList BrowseFilters() { return {"Text Files (*.TXT)", "All Files (*.*)"}; }

frmVorbel::frmVorbel(std::unique_ptr<SettingsStore> settings, WindowSeams seams, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      settings_(std::move(settings)) {
  if (seams.fileDialog == nullptr) ownFileDialog_ = std::make_unique<QtFileDialog>();
  if (seams.messageBoxes == nullptr) ownMessageBoxes_ = std::make_unique<QtMessageBoxes>();
  if (seams.urlOpener == nullptr) ownUrlOpener_ = std::make_unique<DesktopUrlOpener>();
  CommonDialog = seams.fileDialog != nullptr ? seams.fileDialog : ownFileDialog_.get();
  messageBoxes_ = seams.messageBoxes != nullptr ? seams.messageBoxes : ownMessageBoxes_.get();
  urlOpener_ = seams.urlOpener != nullptr ? seams.urlOpener : ownUrlOpener_.get();
  fileSystem_ = seams.fileSystem != nullptr ? seams.fileSystem : &RealFileSystem();

  setObjectName("frmVorbel");
  setWindowTitle(kApplicationTitle);
  setFont(WindowFont());
  setFixedSize(Twips(4890), Twips(6075));
  setAcceptDrops(true);

  BuildControls();
  ConnectControls();
  Load();
  TextFileFrom->setFocus();
}

frmVorbel::~frmVorbel() = default;

void frmVorbel::BuildControls() {
  FrameFile = Place(new CaptionFrame("File Selection", this), "FrameFile", 90, 30, 4725, 1110);
  Label1 = Place(RightLabel("From:", FrameFile), "Label1", 45, 255, 435, 315);
  TextFileFrom = Place(TextBox(FrameFile), "TextFileFrom", 510, 240, 3150, 315);
  CmdBrowseFrom = Place(Button("Browse...", FrameFile), "CmdBrowseFrom", 3750, 240, 870, 315);
  Label2 = Place(RightLabel("To:", FrameFile), "Label2", 45, 645, 435, 315);
  TextFileTo = Place(TextBox(FrameFile), "TextFileTo", 510, 630, 3150, 315);
  CmdBrowseTo = Place(Button("Browse...", FrameFile), "CmdBrowseTo", 3750, 630, 870, 315);

  FrameOption =
      Place(new CaptionFrame("Convert Options", this), "FrameOption", 90, 1125, 4725, 4425);
  FrameInOption =
      Place(new CaptionFrame("Input Text File", FrameOption), "FrameInOption", 90, 210, 4545, 1140);
  Label8 = Place(RightLabel("Field Delimiter:", FrameInOption), "Label8", 90, 330, 1050, 225);
  CbInFieldDelimiter =
      Place(new QComboBox(FrameInOption), "CbInFieldDelimiter", 1170, 285, 1470, 315);
  Label10 = Place(RightLabel("Line Delimiter:", FrameInOption), "Label10", 90, 750, 1050, 225);
  CbInLineDelimiter =
      Place(new QComboBox(FrameInOption), "CbInLineDelimiter", 1170, 705, 1470, 315);
  Label3 = Place(RightLabel("Fields/Line:", FrameInOption), "Label3", 2850, 720, 855, 225);
  TextFieldPerLine = Place(TextBox(FrameInOption), "TextFieldPerLine", 3735, 705, 450, 315);
  SpinFieldPerLine = Place(new UpDown(FrameInOption), "SpinFieldPerLine", 4185, 705, 255, 345);

  Frame1 = Place(new CaptionFrame("Output CSV File", FrameOption), "Frame1", 90, 1380, 4545, 2940);
  Label9 = Place(RightLabel("Line Delimiter:", Frame1), "Label9", 90, 285, 1050, 225);
  CbOutLineDelimiter = Place(new QComboBox(Frame1), "CbOutLineDelimiter", 1170, 240, 1470, 315);
  CheckForceDQ = Place(new WrappingCheckBox("Force Field Double Quoting", Frame1), "CheckForceDQ",
                       3030, 195, 1425, 390);
  Frame2 = Place(new CaptionFrame("Field To Remove", Frame1), "Frame2", 75, 585, 4380, 2250);
  Label4 = Place(RightLabel("Column:", Frame2), "Label4", 90, 300, 615, 225);
  TextColToRemove = Place(TextBox(Frame2), "TextColToRemove", 750, 270, 3555, 315);
  Label5 = Place(
      WrapLabel("Enter column numbers and/or range separated by commas (ex: 1,4,7..12)", Frame2),
      "Label5", 780, 585, 3510, 390);
  Label6 = Place(RightLabel("Line:", Frame2), "Label6", 90, 1065, 615, 225);
  TextLineToRemove = Place(TextBox(Frame2), "TextLineToRemove", 750, 1050, 3555, 315);
  Label7 = Place(WrapLabel("Enter line numbers, range and/or field filter separated by commas. "
                           "Use negative number to remove line from bottom (ex: "
                           "1,7..12,-5..-3, -1, F1=Orrin Vask, F2<=10, F3<>New York)",
                           Frame2),
                 "Label7", 780, 1380, 3510, 825);

  CmdConvert = Place(Button("Convert", this), "CmdConvert", 90, 5640, 870, 345);
  FrameConvert = Place(new CaptionFrame("Converted", this), "FrameConvert", 1020, 5550, 3390, 450);
  LbConvertedLine =
      Place(WrapLabel(QString(), FrameConvert), "LbConvertedLine", 2280, 195, 1035, 225);
  LbConvertedField =
      Place(WrapLabel(QString(), FrameConvert), "LbConvertedField", 555, 180, 1035, 225);
  Label12 = Place(WrapLabel("Lines:", FrameConvert), "Label12", 1815, 195, 450, 225);
  Label11 = Place(WrapLabel("Fields:", FrameConvert), "Label11", 90, 180, 510, 225);
  CmdAbout = Place(Button("?", this), "CmdAbout", 4470, 5640, 345, 345);

  TextFieldPerLine->setText("3");
  TextFieldPerLine->setReadOnly(true);
  TextFieldPerLine->setMaxLength(3);
  SpinFieldPerLine->setRange(choices::kFieldPerLine.low, choices::kFieldPerLine.high);
  SpinFieldPerLine->setValue(3);

  QWidget* const tabOrder[] = {
      TextFileFrom,       TextFileTo,       CmdAbout,         CmdBrowseFrom,      CmdBrowseTo,
      CbInFieldDelimiter, TextFieldPerLine, CheckForceDQ,     CbOutLineDelimiter, SpinFieldPerLine,
      CbInLineDelimiter,  TextColToRemove,  TextLineToRemove, CmdConvert};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
    setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }
}

void frmVorbel::ConnectControls() {
  connect(CmdBrowseFrom, &QPushButton::clicked, this, &frmVorbel::BrowseFrom);
  connect(CmdBrowseTo, &QPushButton::clicked, this, &frmVorbel::BrowseTo);
  connect(CmdConvert, &QPushButton::clicked, this, &frmVorbel::Convert);
  connect(CmdAbout, &QPushButton::clicked, this, &frmVorbel::ShowAbout);
  connect(SpinFieldPerLine, &UpDown::valueChanged, this,
          [this](int value) { TextFieldPerLine->setText(QString::number(value)); });
  connect(CbInLineDelimiter, &QComboBox::currentIndexChanged, this, &frmVorbel::ApplyEnableRule);
}

void frmVorbel::Load() {
  using namespace choices;
  TextFileFrom->setText(Read(*settings_, kFileFrom));
  TextFileTo->setText(Read(*settings_, kFileTo));
  Fill(CbInFieldDelimiter, InFieldDelimiterItems());
  CbInFieldDelimiter->setCurrentIndex(Read(*settings_, kInFieldDelimiter));
  Fill(CbInLineDelimiter, InLineDelimiterItems());
  CbInLineDelimiter->setCurrentIndex(Read(*settings_, kInLineDelimiter));
  SpinFieldPerLine->setValue(Read(*settings_, kFieldPerLine));
  Fill(CbOutLineDelimiter, OutLineDelimiterItems());
  CbOutLineDelimiter->setCurrentIndex(Read(*settings_, kOutLineDelimiter));
  CheckForceDQ->setChecked(Read(*settings_, kForceDQ) == 1);
  TextColToRemove->setText(Read(*settings_, kColToRemove));
  TextLineToRemove->setText(Read(*settings_, kLineToRemove));
}

void frmVorbel::ApplyEnableRule(int lineDelimiterIndex) {
  const bool countsFields = lineDelimiterIndex == 0;
  SpinFieldPerLine->setEnabled(countsFields);
  TextFieldPerLine->setEnabled(countsFields);
}

void frmVorbel::BrowseFrom() {
  const auto chosen =
      CommonDialog->AskFileName(this, kSourceTitle, BrowseFilters(), TextFileFrom->text());
  if (chosen) ChooseSource(*chosen);
}

void frmVorbel::BrowseTo() {
  const auto chosen =
      CommonDialog->AskFileName(this, kDestinationTitle, BrowseFilters(), TextFileTo->text());
  if (chosen) ChooseDestination(*chosen);
}

void frmVorbel::ChooseSource(const QString& path) {
  bool fromReplaced = false;
  bool toReplaced = false;
  if (fileSystem_->FindFile(PathFromText(path)).state == FindState::Found) {
    TextFileFrom->setText(path);
    fromReplaced = true;
    if (TextFileTo->text().isEmpty()) {
      TextFileTo->setText(ProposedDestinationName(path));
      toReplaced = true;
    }
  }
  SelectFromCaret(TextFileFrom, fromReplaced);
  SelectFromCaret(TextFileTo, toReplaced);
}

void frmVorbel::ChooseDestination(const QString& path) {
  TextFileTo->setText(path);
  SelectFromCaret(TextFileTo, true);
}

ConversionOptions frmVorbel::OptionsFromControls() const {
  ConversionOptions options;
  options.fileFrom = PathFromText(TextFileFrom->text());
  options.fileTo = PathFromText(TextFileTo->text());
  options.inFieldDelimiter = InFieldDelimiterAt(CbInFieldDelimiter->currentIndex());
  options.inLineDelimiter = InLineDelimiterAt(CbInLineDelimiter->currentIndex());
  options.fieldPerLine = ReadNumber(BytesFromText(TextFieldPerLine->text()));
  options.outLineDelimiter = OutLineDelimiterAt(CbOutLineDelimiter->currentIndex());
  options.forceDQ = CheckForceDQ->checkState() == Qt::Checked;
  options.colToRemove = BytesFromText(TextColToRemove->text());
  options.lineToRemove = BytesFromText(TextLineToRemove->text());
  return options;
}

void frmVorbel::Convert() {
  if (running_) {
    if (!stopRequested_ && AskYesNo(kStopQuestion)) stopRequested_ = true;
    return;
  }
  const ConversionOptions options = OptionsFromControls();
  running_ = true;
  stopRequested_ = false;
  closeAfterRun_ = false;
  figuresReported_ = false;
  sinceYield_.invalidate();
  blocksSinceCheck_ = 0;

  const RunOutcome outcome = ConversionRun(*fileSystem_).Run(options, *this, *this);

  running_ = false;
  if (figuresReported_) ShowFigures();
  const bool closing = closeAfterRun_;
  if (!closing && outcome != RunOutcome::Aborted) SaveChoices();
  emit conversionFinished(outcome);
  if (closing) close();
}

void frmVorbel::SaveChoices() {
  using namespace choices;
  Write(*settings_, kFileFrom, TextFileFrom->text());
  Write(*settings_, kFileTo, TextFileTo->text());
  Write(*settings_, kInFieldDelimiter, CbInFieldDelimiter->currentIndex());
  Write(*settings_, kInLineDelimiter, CbInLineDelimiter->currentIndex());
  Write(*settings_, kFieldPerLine, SpinFieldPerLine->value());
  Write(*settings_, kForceDQ, CheckForceDQ->isChecked() ? 1 : 0);
  Write(*settings_, kOutLineDelimiter, CbOutLineDelimiter->currentIndex());
  Write(*settings_, kColToRemove, TextColToRemove->text());
  Write(*settings_, kLineToRemove, TextLineToRemove->text());
  settings_->Flush();
}

void frmVorbel::ShowAbout() {
  frmAbout about(*urlOpener_, this);
  about.exec();
}

void frmVorbel::ReportConvertedFields(std::int64_t count) {
  convertedFields_ = count;
  figuresReported_ = true;
}

void frmVorbel::ReportConvertedLines(std::int64_t count) {
  convertedLines_ = count;
  figuresReported_ = true;
}

void frmVorbel::YieldToWindow() {
  if (sinceYield_.isValid()) {
    if (++blocksSinceCheck_ < kBlocksPerClockCheck) return;
    blocksSinceCheck_ = 0;
    if (sinceYield_.elapsed() < kYieldIntervalMs) return;
  }
  ShowFigures();
  QCoreApplication::processEvents();
  sinceYield_.start();
}

void frmVorbel::ShowFigures() {
  LbConvertedField->setText(QString::number(convertedFields_));
  LbConvertedLine->setText(QString::number(convertedLines_));
}

void frmVorbel::Warn(std::string_view text) { messageBoxes_->Warn(this, TextFromMessage(text)); }

bool frmVorbel::AskYesNo(std::string_view question) {
  return messageBoxes_->AskYesNo(this, TextFromMessage(question));
}

void frmVorbel::closeEvent(QCloseEvent* event) {
  if (running_) {
    stopRequested_ = true;
    closeAfterRun_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

namespace {

QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return QString();
  const QList<QUrl> urls = data->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) return QString();
  return QDir::toNativeSeparators(urls.front().toLocalFile());
}

}  // namespace

void frmVorbel::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void frmVorbel::dragMoveEvent(QDragMoveEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void frmVorbel::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  QWidget* const target = childAt(event->position().toPoint());
  if (target == TextFileTo || TextFileTo->isAncestorOf(target)) {
    ChooseDestination(path);
  } else {
    ChooseSource(path);
  }
}

}  // namespace vorbel
