/*
 * Builds the main window's widgets from the control table, reports the user's actions to the
 * window model and carries out the model's requests on the widgets. Input travels from a Qt signal
 * or event handler into a model call; the model works back through the WindowView overrides, which
 * find their widget by id in controls_. Some of those overrides block the widget's signals, so
 * that a change the model makes does not return to it as a user's choice. The constructor has a
 * fixed order: seams, controls, model, connections, then Load.
 */
#include "vorbel/qt/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTableWidget>
#include <QUrl>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "vorbel/qt/about_window.h"
#include "vorbel/qt/up_down.h"
#include "vorbel/window/control_table.h"
#include "vorbel/window/grid_widths.h"
#include "window_layout.h"

namespace vorbel {

namespace {

// A check box whose caption wraps within its width, as the narrow quoting
// and separation boxes need.
class WrappingCheckBox final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  // The style draws the box without its caption, then the caption is painted separately with word
  // wrap into the rectangle the style sets aside for it.
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // Emptied only for the drawControl call, or the caption would be painted twice. It is put back
    // before the style is asked for the contents rectangle, which may depend on the text.
    option.text.clear();
    painter.drawControl(QStyle::CE_CheckBox, option);
    option.text = caption;
    const QRect captionRect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    // The access key's letter underlined, as the style does for other captions.
    const int mnemonic = style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this) != 0
                             ? Qt::TextShowMnemonic
                             : Qt::TextHideMnemonic;
    painter.drawItemText(captionRect,
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | mnemonic,
                         option.palette, isEnabled(), caption, QPalette::WindowText);
  }
};

// A frame as designed: an etched edge with the caption set into its top line.
// The children's positions count from the frame's outer corner.
class CaptionFrame final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  // The edge starts half a text line down so that the caption straddles it: with a text height of
  // 16 the line runs at y = 8 and the caption covers 0 to 15.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // The 2 taken off right and bottom make room for the second, lighter outline. In a frame 100
    // wide the rectangle is 98 wide, its right line falls on pixel 98, and the copy shifted by one
    // falls on 99, the last pixel.
    const QRect edge = rect().adjusted(0, metrics.height() / 2, -2, -2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(edge);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(edge.translated(1, 1));
    const QRect caption(6, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    // Wipes out the edge behind the caption, so it must come after both outlines and before the
    // text.
    painter.fillRect(caption, palette().window());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
  }
};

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

QTableWidget* Grid(QWidget* parent) {
  auto* grid = new QTableWidget(parent);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setWordWrap(false);
  grid->setTabKeyNavigation(false);  // Tab goes on to the next control, not the next cell
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grid->horizontalHeader()->setHighlightSections(false);
  grid->setAcceptDrops(false);
  return grid;
}

// The parent owns the widget returned. A text box takes the row's caption as its first text, while
// lists, spinners, bars and grids ignore it. The kinds that only break out of the switch get a
// bare QWidget, so the result is never null.
QWidget* MakeControl(const MainControlRow& row, QWidget* parent) {
  const QString caption = FromUtf8(row.caption);
  switch (row.kind) {
    case ControlKind::Frame:
      return new CaptionFrame(caption, parent);
    case ControlKind::Label:
      return AlignedLabel(caption, row.alignment, parent);
    case ControlKind::TextBox: {
      QLineEdit* box = TextBox(parent);
      box->setText(caption);
      return box;
    }
    case ControlKind::Button:
      return Button(caption, parent);
    case ControlKind::DropDownList:
      return new QComboBox(parent);
    case ControlKind::CheckBox:
      return new WrappingCheckBox(caption, parent);
    case ControlKind::UpDown:
      return new UpDown(parent);
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(parent);
      bar->setRange(0, kProgressFull);
      bar->setValue(0);
      // The time left beside it says more than a percentage would.
      bar->setTextVisible(false);
      return bar;
    }
    case ControlKind::Grid:
      return Grid(parent);
    case ControlKind::Window:
    case ControlKind::Picture:
    case ControlKind::Line:
      break;
  }
  return new QWidget(parent);
}

template <typename Control>
Control* As(const std::map<MainControl, QWidget*>& controls, MainControl id) {
  // A missing id throws from at(), but a widget of another type gives null. Changing a row's kind
  // in the table therefore needs the matching change in BuildControls, or the member stays null
  // and fails at its first use.
  return qobject_cast<Control*>(controls.at(id));
}

}  // namespace

// The settings must not be null, as the model is handed a reference to them. The controls come
// before the model, which works on them through this view, and the model before Load and before
// any signal can arrive, because the handlers use model_ unchecked.
frmVorbel::frmVorbel(std::unique_ptr<SettingsStore> settings, WindowSeams seams, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      settings_(std::move(settings)) {
  // Defaults are made only for the seams left null. Objects the caller passes are held as plain
  // pointers and must outlive the window. The struct is a copy, so filling it in does not touch
  // the caller's.
  if (seams.fileDialog == nullptr) ownFileDialog_ = std::make_unique<QtFileDialog>(this);
  if (seams.messageBoxes == nullptr) ownMessageBoxes_ = std::make_unique<QtMessageBoxes>(this);
  if (seams.urlOpener == nullptr) ownUrlOpener_ = std::make_unique<DesktopUrlOpener>();
  if (seams.fileDialog == nullptr) seams.fileDialog = ownFileDialog_.get();
  if (seams.messageBoxes == nullptr) seams.messageBoxes = ownMessageBoxes_.get();
  if (seams.urlOpener == nullptr) seams.urlOpener = ownUrlOpener_.get();
  if (seams.codec == nullptr) seams.codec = &codec_;
  if (seams.timer == nullptr) seams.timer = &previewTimer_;
  if (seams.inputBox == nullptr) {
    ownInputBox_ = std::make_unique<QtInputBox>(this);
    seams.inputBox = ownInputBox_.get();
  }
  CommonDialog = seams.fileDialog;
  urlOpener_ = seams.urlOpener;

  setObjectName("frmVorbel");
  setWindowTitle(kApplicationTitle);
  setFixedSize(Twips(kMainWindowWidth), Twips(kMainWindowHeight));
  setAcceptDrops(true);

  BuildControls();
  // WindowView is a private base, so the conversion has to be made here, inside the class;
  // make_unique could not do it.
  model_ = std::make_unique<WindowModel>(static_cast<WindowView&>(*this), *settings_, seams);
  ConnectControls();
  model_->Load();
  // Fitted once the lists hold their items.
  FitDesktopFont(*this);
  TextFileFrom->setFocus();
}

// model_ is the last member and so is destroyed first, while the settings, the timer, the codec
// and the seams made here still exist. The child widgets go later, in QWidget's destructor.
frmVorbel::~frmVorbel() = default;

void frmVorbel::BuildControls() {
  // The window enters itself first, so that rows naming it as their parent find it in the map.
  controls_[MainControl::frmVorbel] = this;
  for (const MainControlRow& row : MainControls()) {
    // A parent's row must stand before its children's: a row with FrameFile as its parent throws
    // from at() if FrameFile has not been made yet.
    QWidget* const control = MakeControl(row, controls_.at(row.parent));
    Place(control, row);
    controls_[row.id] = control;
  }
  using M = MainControl;
  // The members are shortcuts to the widgets already in the map; ownership stays with the Qt
  // parents. A new table row that other code reaches by member needs its own line here.
  FrameFile = As<QGroupBox>(controls_, M::FrameFile);
  Label1 = As<QLabel>(controls_, M::Label1);
  TextFileFrom = As<QLineEdit>(controls_, M::TextFileFrom);
  CmdBrowseFrom = As<QPushButton>(controls_, M::CmdBrowseFrom);
  Label2 = As<QLabel>(controls_, M::Label2);
  TextFileTo = As<QLineEdit>(controls_, M::TextFileTo);
  CmdBrowseTo = As<QPushButton>(controls_, M::CmdBrowseTo);
  FrameOption = As<QGroupBox>(controls_, M::FrameOption);
  FrameInOption = As<QGroupBox>(controls_, M::FrameInOption);
  Label8 = As<QLabel>(controls_, M::Label8);
  CbInFieldDelimiter = As<QComboBox>(controls_, M::CbInFieldDelimiter);
  Label10 = As<QLabel>(controls_, M::Label10);
  CbInLineDelimiter = As<QComboBox>(controls_, M::CbInLineDelimiter);
  Label3 = As<QLabel>(controls_, M::Label3);
  TextFieldPerLine = As<QLineEdit>(controls_, M::TextFieldPerLine);
  SpinFieldPerLine = As<UpDown>(controls_, M::SpinFieldPerLine);
  CheckSeparated = As<QCheckBox>(controls_, M::CheckSeparated);
  Frame1 = As<QGroupBox>(controls_, M::Frame1);
  Label9 = As<QLabel>(controls_, M::Label9);
  CbOutLineDelimiter = As<QComboBox>(controls_, M::CbOutLineDelimiter);
  CheckForceDQ = As<QCheckBox>(controls_, M::CheckForceDQ);
  Frame2 = As<QGroupBox>(controls_, M::Frame2);
  Label4 = As<QLabel>(controls_, M::Label4);
  TextColToRemove = As<QLineEdit>(controls_, M::TextColToRemove);
  Label5 = As<QLabel>(controls_, M::Label5);
  Label6 = As<QLabel>(controls_, M::Label6);
  TextLineToRemove = As<QLineEdit>(controls_, M::TextLineToRemove);
  Label7 = As<QLabel>(controls_, M::Label7);
  CmdConvert = As<QPushButton>(controls_, M::CmdConvert);
  FrameConvert = As<QGroupBox>(controls_, M::FrameConvert);
  LbConvertedLine = As<QLabel>(controls_, M::LbConvertedLine);
  LbConvertedField = As<QLabel>(controls_, M::LbConvertedField);
  Label12 = As<QLabel>(controls_, M::Label12);
  Label11 = As<QLabel>(controls_, M::Label11);
  CmdAbout = As<QPushButton>(controls_, M::CmdAbout);
  CheckQuoted = As<QCheckBox>(controls_, M::CheckQuoted);
  ProgressRead = As<QProgressBar>(controls_, M::ProgressRead);
  LbTimeLeft = As<QLabel>(controls_, M::LbTimeLeft);

  Label13 = As<QLabel>(controls_, M::Label13);
  CbOutFieldDelimiter = As<QComboBox>(controls_, M::CbOutFieldDelimiter);
  CheckByteOrderMark = As<QCheckBox>(controls_, M::CheckByteOrderMark);
  LbSourceEncoding = As<QLabel>(controls_, M::LbSourceEncoding);
  LbRunStatus = As<QLabel>(controls_, M::LbRunStatus);
  Label14 = As<QLabel>(controls_, M::Label14);
  CbSourceEncoding = As<QComboBox>(controls_, M::CbSourceEncoding);
  // A label's access key takes the focus to the control it labels.
  for (const MainControlRow& row : MainControls()) {
    if (row.kind != ControlKind::Label || AccessKey(row.caption) == 0) continue;
    // Done in a second pass because a label's target may stand later in the table than the label
    // itself.
    As<QLabel>(controls_, row.id)->setBuddy(Widget(AccessKeyTarget(row.id)));
  }
  // The box is read-only, but its keys step the count as the spinner's do.
  TextFieldPerLine->installEventFilter(this);
  CmdFindDelimiters = As<QPushButton>(controls_, M::CmdFindDelimiters);
  LbDetection = As<QLabel>(controls_, M::LbDetection);
  FramePreview = As<QGroupBox>(controls_, M::FramePreview);
  LbPreviewStatus = As<QLabel>(controls_, M::LbPreviewStatus);
  GridPreview = As<QTableWidget>(controls_, M::GridPreview);
  // Texts from the engine and the source: shown as they are, never as markup.
  LbDetection->setTextFormat(Qt::PlainText);
  LbPreviewStatus->setTextFormat(Qt::PlainText);

  TextFieldPerLine->setReadOnly(true);
  // The limit also holds for text the program sets: QLineEdit cuts off whatever is longer.
  TextFieldPerLine->setMaxLength(kFieldPerLineMaxLength);

  const std::span<const MainControl> tabOrder = MainTabOrder();
  // Chains neighbouring pairs, and their order counts: A, B, C gives (A, B), then (B, C). An order
  // with fewer than two entries sets nothing.
  for (std::size_t i = 1; i < tabOrder.size(); ++i) {
    setTabOrder(Widget(tabOrder[i - 1]), Widget(tabOrder[i]));
  }
}

void frmVorbel::ConnectControls() {
  connect(CmdBrowseFrom, &QPushButton::clicked, this, [this] { model_->BrowseFrom(); });
  connect(CmdBrowseTo, &QPushButton::clicked, this, [this] { model_->BrowseTo(); });
  connect(CmdConvert, &QPushButton::clicked, this, &frmVorbel::Convert);
  connect(CmdAbout, &QPushButton::clicked, this, &frmVorbel::ShowAbout);
  connect(SpinFieldPerLine, &UpDown::valueChanged, this,
          [this](int value) { model_->SpinValueChanged(value); });
  // Qt sends currentIndexChanged before activated when the user picks a different item. The flag
  // set here tells the activated handler below that this pick has already been passed on.
  connect(CbInLineDelimiter, &QComboBox::currentIndexChanged, this, [this](int index) {
    listChanged_ = true;
    model_->InLineDelimiterSelected(index);
  });
  connect(CbInFieldDelimiter, &QComboBox::currentIndexChanged, this, [this](int index) {
    listChanged_ = true;
    model_->InFieldDelimiterSelected(index);
  });
  // "Other code..." picked again while it is the selection: the codes may
  // be changed.
  for (QComboBox* list : {CbInFieldDelimiter, CbInLineDelimiter}) {
    connect(list, &QComboBox::activated, this, [this, list](int index) {
      // With five items, picking the last from index 1 sets the flag and calls the model; the
      // activated(4) that follows clears the flag and returns. Picking the last again sends only
      // activated(4), which now reaches the model. Repeating index 1 stops at the second test. The
      // exchange stands first so that the flag is cleared whatever the index.
      if (std::exchange(listChanged_, false) || index != list->count() - 1) return;
      if (list == CbInFieldDelimiter) {
        model_->InFieldDelimiterSelected(index);
      } else {
        model_->InLineDelimiterSelected(index);
      }
    });
  }
  // The table says which controls hold a choice; the kind, how it changes.
  const auto choiceChanged = [this] { model_->ChoiceChanged(); };
  // The signals are chosen to report the user's changes only: textEdited and clicked stay silent
  // when the program sets a text or a tick, and the view blocks a list's signals while it fills or
  // selects. A list also connected above runs that handler first, since Qt calls slots in the
  // order of connection.
  for (const MainControlRow& row : MainControls()) {
    if (row.change != ChangeMeans::Choice) continue;
    QWidget* const widget = Widget(row.id);
    if (auto* list = qobject_cast<QComboBox*>(widget)) {
      connect(list, &QComboBox::currentIndexChanged, this, choiceChanged);
    } else if (auto* box = qobject_cast<QLineEdit*>(widget)) {
      connect(box, &QLineEdit::textEdited, this, choiceChanged);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
      connect(check, &QCheckBox::clicked, this, choiceChanged);
    }
  }
  connect(CmdFindDelimiters, &QPushButton::clicked, this, [this] { model_->FindDelimiters(); });
}

QWidget* frmVorbel::Widget(MainControl control) const { return controls_.at(control); }

// Returning true consumes the key, so the text box never sees the four step keys; the rest of its
// events take the normal path. Modifier keys are not looked at.
bool frmVorbel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TextFieldPerLine && event->type() == QEvent::KeyPress) {
    static constexpr std::pair<int, StepKey> kStepKeys[] = {{Qt::Key_Up, StepKey::Up},
                                                            {Qt::Key_Down, StepKey::Down},
                                                            {Qt::Key_PageUp, StepKey::PageUp},
                                                            {Qt::Key_PageDown, StepKey::PageDown}};
    const int key = static_cast<QKeyEvent*>(event)->key();
    for (const auto& [code, step] : kStepKeys) {
      if (code != key) continue;
      model_->StepFieldPerLine(step);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void frmVorbel::StartWith(const QString& path) {
  // The file need not exist. With /data as the current folder, "in.csv" is passed on as
  // "/data/in.csv", in UTF-8.
  model_->StartWith(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdString());
}

// Can be entered again while a run is going, as PumpEvents lets clicks through. The signal goes
// out only when the model returns an outcome.
void frmVorbel::Convert() {
  if (const auto outcome = model_->Convert()) emit conversionFinished(*outcome);
}

void frmVorbel::ShowAbout() {
  // The dialog lives on the stack while exec() blocks. Its destructor takes it out of this
  // window's children, so the parent does not delete it a second time.
  frmAbout about(*urlOpener_, this);
  about.exec();
}

// Goes by the widget's real type and returns UTF-8. Check boxes are covered by QAbstractButton;
// lists, frames and other kinds give an empty string.
std::string frmVorbel::Text(MainControl control) const {
  QWidget* const widget = Widget(control);
  if (auto* box = qobject_cast<QLineEdit*>(widget)) return box->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
  return {};
}

// The three types exclude one another, so at most one branch acts, and other kinds are left alone.
void frmVorbel::SetText(MainControl control, std::string_view text) {
  QWidget* const widget = Widget(control);
  if (auto* box = qobject_cast<QLineEdit*>(widget)) box->setText(FromUtf8(text));
  if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(FromUtf8(text));
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(FromUtf8(text));
}

// The id must belong to a text box, as the cast is not checked. The other typed overrides below
// make the same demand.
void frmVorbel::SelectToEnd(MainControl box, SelectFrom from) {
  auto* edit = qobject_cast<QLineEdit*>(Widget(box));
  const int start = from == SelectFrom::Start ? 0 : edit->cursorPosition();
  // The length is that of the whole text wherever the selection starts; QLineEdit stops it at the
  // end. In "abcdef" with the cursor at 2, six characters are asked for and "cdef" is selected.
  edit->setSelection(start, static_cast<int>(edit->text().size()));
}

void frmVorbel::FillList(MainControl list, std::span<const std::string_view> items) {
  auto* combo = qobject_cast<QComboBox*>(Widget(list));
  // Clearing the list and adding a first item both move the current index, which would otherwise
  // reach the model as picks.
  const QSignalBlocker quiet(combo);
  combo->clear();
  for (const std::string_view item : items) combo->addItem(FromUtf8(item));
  // The list gets its selection from the stored entry, not from its first item.
  combo->setCurrentIndex(-1);
}

// Gives -1 while nothing is selected, as after FillList.
int frmVorbel::SelectedIndex(MainControl list) const {
  return qobject_cast<QComboBox*>(Widget(list))->currentIndex();
}

void frmVorbel::SelectIndex(MainControl list, int index) {
  auto* combo = qobject_cast<QComboBox*>(Widget(list));
  // Besides keeping the model from being told of its own change, this keeps listChanged_ unset. No
  // activated signal follows a change by the program, so a flag left set would swallow the user's
  // next repeated pick.
  const QSignalBlocker quiet(combo);
  combo->setCurrentIndex(index);
}

bool frmVorbel::Checked(MainControl box) const {
  return qobject_cast<QCheckBox*>(Widget(box))->checkState() == Qt::Checked;
}

void frmVorbel::SetChecked(MainControl box, bool ticked) {
  // Needs no blocker: setChecked does not send clicked, the signal ConnectControls listens to.
  qobject_cast<QCheckBox*>(Widget(box))->setChecked(ticked);
}

void frmVorbel::SetSpinRange(MainControl spin, int low, int high) {
  auto* upDown = qobject_cast<UpDown*>(Widget(spin));
  // If the new range moves the value, the model is not told through valueChanged.
  const QSignalBlocker quiet(upDown);
  upDown->setRange(low, high);
}

int frmVorbel::SpinValue(MainControl spin) const {
  return qobject_cast<UpDown*>(Widget(spin))->value();
}

void frmVorbel::SetSpinValue(MainControl spin, int value) {
  auto* upDown = qobject_cast<UpDown*>(Widget(spin));
  // UpDown announces changes made by the program too, so without the blocker the value would come
  // straight back through SpinValueChanged.
  const QSignalBlocker quiet(upDown);
  upDown->setValue(value);
}

void frmVorbel::SetProgress(MainControl bar, int value) {
  // QProgressBar ignores values outside its range, here 0 to kProgressFull, and keeps the old one.
  qobject_cast<QProgressBar*>(Widget(bar))->setValue(value);
}

// Replaces the whole content: headings and cells first, then the column widths measured from them,
// then the row heights.
void frmVorbel::ShowGrid(MainControl grid, std::span<const std::string> columns,
                         std::span<const GridLine> lines) {
  auto* table = qobject_cast<QTableWidget*>(Widget(grid));
  // Holds back repainting while the cells are filled. A return added before the matching call at
  // the end would leave the grid frozen.
  table->setUpdatesEnabled(false);
  // Drops the old items and headings but keeps the dimensions, which the next two calls set.
  table->clear();
  table->setColumnCount(static_cast<int>(columns.size()));
  table->setRowCount(static_cast<int>(lines.size()));
  QStringList headings;
  for (const std::string& column : columns) headings << FromUtf8(column);
  table->setHorizontalHeaderLabels(headings);
  const QColor differs(kCountDiffersBackground.red, kCountDiffersBackground.green,
                       kCountDiffersBackground.blue);
  const QBrush removed = table->palette().brush(QPalette::Disabled, QPalette::Text);
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const GridLine& line = lines[row];
    // A line may have fewer cells than there are columns; the rest of its row stays empty.
    for (std::size_t column = 0; column < line.cells.size(); ++column) {
      auto* item = new QTableWidgetItem(FromUtf8(line.cells[column]));
      item->setToolTip(item->text());
      if (line.mark == GridMark::Removed) {
        item->setForeground(removed);
        QFont font = item->font();
        // The first two columns are greyed but not struck out: in a removed line of five cells, 0
        // and 1 stay plain and 2 to 4 get the line.
        font.setStrikeOut(column >= 2);
        item->setFont(font);
      } else if (line.mark == GridMark::CountDiffers) {
        item->setBackground(differs);
      }
      // The table takes ownership of the item and deletes it at the next clear().
      table->setItem(static_cast<int>(row), static_cast<int>(column), item);
    }
  }
  const QFontMetrics metrics(table->font());
  // Room added to each measured text for the cell's margins. A style margin of 2 gives 3 * 2 + 6 =
  // 12, so a text 40 pixels wide counts as 52.
  const int padding =
      3 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 6;
  // The headings must already be set, since the first callback asks the header for the size each
  // one needs. The last argument is half the visible width, 300 for a viewport of 600.
  const std::vector<int> widths = GridColumnWidths(
      columns, lines,
      [table](std::size_t column) {
        return table->horizontalHeader()->sectionSizeHint(static_cast<int>(column));
      },
      [&](const std::string& text) { return metrics.horizontalAdvance(FromUtf8(text)) + padding; },
      table->viewport()->width() / 2);
  for (std::size_t column = 0; column < widths.size(); ++column) {
    table->setColumnWidth(static_cast<int>(column), widths[column]);
  }
  table->resizeRowsToContents();
  table->setUpdatesEnabled(true);
}

// Also false when a frame around the control is disabled, even if the control itself was never
// switched off.
bool frmVorbel::Enabled(MainControl control) const { return Widget(control)->isEnabled(); }

// Disabling a frame disables what is inside it. Enabling a control within a disabled frame shows
// no effect until the frame is enabled too.
void frmVorbel::SetEnabled(MainControl control, bool enabled) {
  Widget(control)->setEnabled(enabled);
}

// Handles the waiting events, user input included, and returns. Clicks, keys and a close request
// can therefore call into the model before this call is back.
void frmVorbel::PumpEvents() { QCoreApplication::processEvents(); }

// Takes the same way as the user's close button: closeEvent asks the model's CloseRequested, which
// can still refuse.
void frmVorbel::CloseWindow() { close(); }

void frmVorbel::closeEvent(QCloseEvent* event) {
  if (!model_->CloseRequested()) {
    // An ignored close event keeps the window open.
    event->ignore();
    return;
  }
  event->accept();
}

namespace {

// An empty result means there is nothing to take. Only the first URL counts: a web link followed
// by a local file is refused, and further files are dropped silently. Nothing is looked up on
// disk, so a folder passes too.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return QString();
  const QList<QUrl> urls = data->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) return QString();
  return QDir::toNativeSeparators(urls.front().toLocalFile());
}

}  // namespace

// A run holds its choices: the cursor says no drop is taken.
void frmVorbel::dragEnterEvent(QDragEnterEvent* event) {
  if (!Running() && !DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// Qt asks again as the pointer moves, so the test from dragEnterEvent is repeated.
void frmVorbel::dragMoveEvent(QDragMoveEvent* event) {
  if (!Running() && !DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void frmVorbel::dropEvent(QDropEvent* event) {
  // Running() is not tested here; the enter and move handlers are what turn drops away during a
  // run.
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  QWidget* const target = childAt(event->position().toPoint());
  // childAt gives the innermost widget, which may be a part inside the box, hence the ancestor
  // test. On bare window area it gives null, and the drop counts as one on the window.
  const bool onDestination = target == TextFileTo || TextFileTo->isAncestorOf(target);
  model_->FileDropped(path.toStdString(),
                      onDestination ? DropTarget::DestinationBox : DropTarget::Window);
}

}  // namespace vorbel
