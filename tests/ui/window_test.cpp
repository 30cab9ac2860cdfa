/*
 * Drives the main Qt window as a user would, with clicks, keys, drops and typed text, and compares
 * what its widgets show and what the fakes recorded with expected values, many of them from
 * view_cases.h. A test first writes its source files and presets into a temporary folder, then
 * opens the window over an ini file there, acts, and looks. The modal parts are fakes that answer
 * from queues, so no question waits for a person. A conversion runs inside the click that starts
 * it and yields to the event loop; tests that interfere with a run queue a zero timer before that
 * click. Results that come after a delay, such as the preview, are awaited with the QTRY macros.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "view_cases.h"
#include "vorbel/engine/preview.h"
#include "vorbel/qt/about_window.h"
#include "vorbel/qt/main_window.h"
#include "vorbel/qt/up_down.h"
#include "window_fakes.h"

using namespace vorbel;
namespace cases = vorbel::view_cases;
using M = MainControl;
using cases::Effect;

// Lets addColumn and QFETCH carry a RunOutcome in a test's data table.
Q_DECLARE_METATYPE(vorbel::RunOutcome)

namespace {

// A file that cannot be opened gives a text of its own, so a comparison tells it from an empty
// file.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

// Makes the file's folder first, so a test may name a file in a folder that does not exist yet. A
// failed check here leaves only this function: the test is marked failed but its next lines still
// run.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Goes by the view's size, not by a closing nul, so a view into a longer text is read correctly.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The link between the shared control table and the widgets: a widget's object name must equal its
// row's name. The search covers nested children too, so a control inside a frame is found; without
// a match the result is null.
QWidget* Of(const frmVorbel& window, M control) {
  return window.findChild<QWidget*>(FromUtf8(Row(control).name));
}

// The state a control shows, as the shared cases write it.
QString StateOf(QWidget* control) {
  // A list is known by its index, not its text; index 4 reads "4". A ticked box reads "1". A kind
  // of widget that is not handled here gives a text meant to match no expected state, so a new
  // kind in the shared cases needs a line of its own.
  if (auto* list = qobject_cast<QComboBox*>(control)) return QString::number(list->currentIndex());
  if (auto* box = qobject_cast<QLineEdit*>(control)) return box->text();
  if (auto* check = qobject_cast<QCheckBox*>(control)) return check->isChecked() ? "1" : "0";
  if (auto* spin = qobject_cast<UpDown*>(control)) return QString::number(spin->value());
  if (auto* bar = qobject_cast<QProgressBar*>(control)) return QString::number(bar->value());
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  return "<unknown control>";
}

QString CaptionOf(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  // QAbstractButton covers push buttons and check boxes alike. The text keeps its ampersand, as
  // the captions in the table do.
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* frame = qobject_cast<QGroupBox*>(control)) return frame->title();
  return "<no caption>";
}

// A key added to the shared cases needs a case here; otherwise it falls through to Key_unknown and
// the test sends a key that means nothing.
Qt::Key QtKey(cases::Key key) {
  switch (key) {
    case cases::Key::Return:
      return Qt::Key_Return;
    case cases::Key::KeypadEnter:
      return Qt::Key_Enter;
    case cases::Key::Escape:
      return Qt::Key_Escape;
    case cases::Key::Space:
      return Qt::Key_Space;
    case cases::Key::Up:
      return Qt::Key_Up;
    case cases::Key::Down:
      return Qt::Key_Down;
    case cases::Key::PageUp:
      return Qt::Key_PageUp;
    case cases::Key::PageDown:
      return Qt::Key_PageDown;
  }
  return Qt::Key_unknown;
}

// The settings a run stores, in the order in which they are written. The tests compare whole
// lists, so a new setting or a changed order of writing has to be followed here.
const QStringList kAllWrites = {
    "FileName/From",         "FileName/To",      "InFile/FieldDelimiter", "InFile/LineDelimiter",
    "InFile/FieldPerLine",   "OutFile/ForceDQ",  "OutFile/LineDelimiter", "OutFile/ColToRemove",
    "OutFile/LineToRemove",  "InFile/Separated", "InFile/Quoted",         "OutFile/FieldDelimiter",
    "OutFile/ByteOrderMark", "InFile/Encoding"};

// Each column needs a header item, since its text is read without a null check.
QStringList Headings(const QTableWidget* grid) {
  QStringList headings;
  for (int i = 0; i < grid->columnCount(); ++i) headings << grid->horizontalHeaderItem(i)->text();
  return headings;
}

QStringList RowTexts(const QTableWidget* grid, int row) {
  QStringList cells;
  for (int i = 0; i < grid->columnCount(); ++i) {
    const QTableWidgetItem* item = grid->item(row, i);
    // The grid may hold no item at all for a cell; kNoCell stands for that, so a missing cell is
    // not taken for an empty one.
    cells << (item != nullptr ? item->text() : Text(cases::zones::kNoCell));
  }
  return cells;
}

// Serves the constant arrays of the shared cases, whose length is deduced; the overload in
// window_fakes.h takes the vectors the fakes record.
template <std::size_t N>
QStringList Texts(const std::string_view (&texts)[N]) {
  QStringList list;
  for (const std::string_view text : texts) list << Text(text);
  return list;
}

// As the window system does it: the enter finds the widget that takes drops,
// and the drop goes to that widget.
void Drop(QWidget& window, const QString& file, QWidget* onto) {
  // Both events point to this object without owning it. sendEvent returns after delivery, so it
  // may live on the stack.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  QDragEnterEvent enter(onto->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(onto, &enter);
  QVERIFY(enter.isAccepted());
  // The drop is sent to the window, so its point is given in the window's coordinates, while the
  // enter's point was in those of the target.
  const QPoint at = onto->mapTo(&window, onto->rect().center());
  QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &dropped);
}

// Cuts at the first equals sign, so one inside the value does no harm:
// "FileName/From=/tmp/a=b.txt" gives "FileName/From".
QStringList WrittenKeys(const QStringList& writes) {
  QStringList keys;
  for (const QString& write : writes) keys << write.section('=', 0, 0);
  return keys;
}

}  // namespace

// The Qt view: its widgets, and that the user's input on them reaches the
// window model. The behaviour itself is tested on the model, without any
// toolkit (tests/window); the cases both views share are in view_cases.h.
class WindowTest : public QObject {
  Q_OBJECT

 private:
  // Owns the folder on disk, which is removed together with this object.
  std::unique_ptr<QTemporaryDir> dir_;
  FakeFileDialog dialog_;
  FakeMessageBoxes boxes_;
  FakeBrowser browser_;
  FakeInputBox input_;
  // Not owned: the window holds the store, so this is valid only while the window made by the
  // latest Open() lives.
  RecordingStore* store_ = nullptr;
  // Declared after the fakes the window points to, so that it is destroyed before them.
  std::unique_ptr<frmVorbel> window_;

  // The form in which names are typed into the boxes and expected back, with backslashes on
  // Windows.
  QString Path(const QString& name) const { return QDir::toNativeSeparators(dir_->filePath(name)); }
  QString IniFile() const { return dir_->filePath("settings/VORBEL.ini"); }

  // Stores a setting as an earlier session would have left it. It must come before Open(), because
  // the window reads its settings when it starts. The store used here is a separate one, flushed
  // to disk, so store_->writes later holds only what the window itself wrote.
  void Preset(const QString& section, const QString& key, const QString& text) {
    QtSettingsStore store(IniFile());
    store.WriteSetting(section.toStdString(), key.toStdString(), text.toStdString());
    store.Flush();
  }

  frmVorbel& Open(PreviewEngine* preview = nullptr) {
    auto store = std::make_unique<RecordingStore>(IniFile());
    // Taken before the move below, after which the local pointer is empty.
    store_ = store.get();
    WindowSeams seams{&dialog_, &boxes_, &browser_, nullptr};
    seams.inputBox = &input_;
    seams.preview = preview;
    window_ = std::make_unique<frmVorbel>(std::move(store), seams);
    return *window_;
  }

  frmVorbel& OpenShown() {
    frmVorbel& window = Open();
    window.show();
    // QVERIFY leaves its function with a plain return, which does not compile in one that returns
    // a reference; the lambda gives it a void function to leave. Key and focus tests need the
    // window active, not just visible.
    [&window] { QVERIFY(QTest::qWaitForWindowActive(&window)); }();
    return window;
  }

  RunOutcome Convert(frmVorbel& window) {
    RunOutcome outcome{};
    // The slot is called directly while the click below is still running, so the outcome is set
    // when mouseClick returns. It writes to a local variable, hence the disconnect before that
    // variable goes out of scope.
    auto connection = connect(&window, &frmVorbel::conversionFinished, this,
                              [&outcome](RunOutcome finished) { outcome = finished; });
    QTest::mouseClick(window.CmdConvert, Qt::LeftButton);
    disconnect(connection);
    return outcome;
  }

  // What a key did, as the fakes of the modal parts saw it; a press of a
  // button comes a moment later, as the toolkit shows it.
  void ExpectEffect(const frmVorbel& window, Effect effect, M control, std::string_view text,
                    QWidget* focusBefore) {
    // Checks that fail return from here only, so the callers ask currentTestFailed() afterwards.
    // The Dialog and Warning cases empty what they have checked, because one window serves a whole
    // table of cases and a leftover would spoil the next one.
    switch (effect) {
      case Effect::Nothing:
        // Nothing happened means four things together: no box, no dialog, the focus where it was,
        // and the window still open.
        QVERIFY(boxes_.shown.empty());
        QVERIFY(dialog_.calls.empty());
        QCOMPARE(QApplication::focusWidget(), focusBefore);
        QVERIFY(window.isVisible());
        break;
      case Effect::Focus:
        QCOMPARE(QApplication::focusWidget(), Of(window, control));
        break;
      case Effect::Tick:
        QTRY_COMPARE(StateOf(Of(window, control)), QString("1"));
        break;
      case Effect::Dialog:
        // The wait is for the delayed press; the title is read only once a call has been recorded.
        QTRY_VERIFY(!dialog_.calls.empty());
        QCOMPARE(FromUtf8(dialog_.calls.back().title), Text(text));
        dialog_.calls.clear();
        break;
      case Effect::Warning:
        // Compares the whole list, so a second box fails as much as a wrong text does.
        QTRY_COMPARE(Texts(boxes_.shown), QStringList({"warn: " + Text(text)}));
        boxes_.shown.clear();
        break;
    }
  }

 private slots:
  // Runs before every test function and before every row of a data table, so no case sees the
  // files, answers or recorded calls of another. The fakes are assigned anew in place, which also
  // drops callbacks such as onAsk that refer to a finished test's variables.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/vorbelXXXXXX");
    QVERIFY(dir_->isValid());
    dialog_ = FakeFileDialog();
    boxes_ = FakeMessageBoxes();
    browser_ = FakeBrowser();
    input_ = FakeInputBox();
  }
  void cleanup() {
    // The window goes first: its store works on the ini file inside the folder that the next line
    // deletes.
    window_.reset();
    dir_.reset();
  }

  // No ini file has been written at this point, so what shows is the window's own defaults.
  void firstStartShowsTheDefaults() {
    frmVorbel& window = Open();
    QCOMPARE(window.objectName(), QString("frmVorbel"));
    QCOMPARE(window.windowTitle(), QString("VORBEL"));
    QCOMPARE(window.size(), QSize(886, 432));
    // The desktop's font, at most at its own size.
    QCOMPARE(window.font().family(), QApplication::font().family());
    QVERIFY(window.font().pointSizeF() <= QApplication::font().pointSizeF());
    // Equal limits mean the user cannot resize the window.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(window.TextFieldPerLine->isReadOnly());
    QCOMPARE(window.TextFieldPerLine->maxLength(), 3);
    QCOMPARE(window.ProgressRead->maximum(), kProgressFull);

    for (const MainControlRow& row : MainControls()) {
      QWidget* control = Of(window, row.id);
      QVERIFY2(control != nullptr, row.name.data());
      if (cases::ShowsItsCaption(row)) {
        QCOMPARE(CaptionOf(control), FromUtf8(row.caption));
      }
    }
    for (const cases::Shown& shown : cases::kFirstStart) {
      QCOMPARE(StateOf(Of(window, shown.control)), Text(shown.state));
    }
    for (const MainControlRow& row : MainControls()) {
      // Compared both ways: a control in the list must be disabled, and one not in the list must
      // be enabled.
      const bool disabled = std::ranges::find(cases::kDisabledAtFirstStart, row.id) !=
                            std::end(cases::kDisabledAtFirstStart);
      QVERIFY2(Of(window, row.id)->isEnabled() == !disabled, row.name.data());
    }
    for (const cases::ListSize& list : cases::kListSizes) {
      QCOMPARE(qobject_cast<QComboBox*>(Of(window, list.list))->count(), list.count);
    }
    for (const cases::ListItem& item : cases::kListItems) {
      QCOMPARE(qobject_cast<QComboBox*>(Of(window, item.list))->itemText(item.index),
               Text(item.text));
    }
    // Opening the window alone must leave the stored settings untouched.
    QVERIFY(store_->writes.empty());
  }

  void storedValuesAreRestored_data() {
    QTest::addColumn<int>("at");
    for (std::size_t at = 0; at < std::size(cases::kRestored); ++at) {
      // The row carries an index into the shared table, so the table's own type needs no
      // registration with the meta-type system.
      QTest::newRow(cases::kRestored[at].name.data()) << static_cast<int>(at);
    }
  }
  void storedValuesAreRestored() {
    QFETCH(int, at);
    const cases::Restored& c = cases::kRestored[at];
    // The preset comes before Open(), which is where the stored text turns into the control's
    // state.
    Preset(Text(c.section), Text(c.key), Text(c.stored));
    frmVorbel& window = Open();
    QCOMPARE(StateOf(Of(window, c.control)), Text(c.state));
  }

  void enableRuleOnSelection() {
    frmVorbel& window = Open();
    // Set while no line delimiter is chosen and the count can be used. The 7 has to survive every
    // change of the list below and still reach the options at the end.
    window.SpinFieldPerLine->setValue(7);
    // Index 0 is "None". With any later item the delimiter decides where a line ends, so the
    // fields-per-line controls are off and the separated box is on; back at 0 it is the reverse.
    for (int index = 1; index < window.CbInLineDelimiter->count(); ++index) {
      window.CbInLineDelimiter->setCurrentIndex(index);
      QVERIFY(!window.SpinFieldPerLine->isEnabled());
      QVERIFY(!window.TextFieldPerLine->isEnabled());
      QVERIFY(window.CheckSeparated->isEnabled());
      QCOMPARE(window.TextFieldPerLine->text(), QString("7"));
    }
    window.CbInLineDelimiter->setCurrentIndex(0);
    QVERIFY(window.SpinFieldPerLine->isEnabled());
    QVERIFY(window.TextFieldPerLine->isEnabled());
    QVERIFY(!window.CheckSeparated->isEnabled());
    QCOMPARE(window.OptionsFromControls().fieldPerLine, 7);
  }

  // A click ticks a box, and the run's options follow; the separated box
  // takes no click while it is disabled.
  void clicksTickTheBoxesTheOptionsRead() {
    frmVorbel& window = OpenShown();
    QTest::mouseClick(window.CheckSeparated, Qt::LeftButton);
    QVERIFY(!window.CheckSeparated->isChecked());  // disabled with "None"
    // Choosing a line delimiter enables the separated box, so the same click that did nothing
    // above now ticks it.
    window.CbInLineDelimiter->setCurrentIndex(4);
    QTest::mouseClick(window.CheckSeparated, Qt::LeftButton);
    QVERIFY(window.CheckSeparated->isChecked());
    QTest::mouseClick(window.CheckQuoted, Qt::LeftButton);
    QTest::mouseClick(window.CheckForceDQ, Qt::LeftButton);
    QTest::mouseClick(window.CheckByteOrderMark, Qt::LeftButton);
    const ConversionOptions options = window.OptionsFromControls();
    QVERIFY(options.separated);
    QVERIFY(options.quoted);
    QVERIFY(options.forceDQ);
    QVERIFY(options.byteOrderMark);
    // A second click must clear the option again, not just set it once.
    QTest::mouseClick(window.CheckQuoted, Qt::LeftButton);
    QVERIFY(!window.OptionsFromControls().quoted);
  }

  void spinnerDrivesTheCountBox() {
    frmVorbel& window = Open();
    // Counts real changes of value, to be compared with the number of steps at the end.
    QSignalSpy changes(window.SpinFieldPerLine, &UpDown::valueChanged);
    for (const cases::StepCase& step : cases::kSpinnerKeys) {
      QTest::keyClick(window.SpinFieldPerLine, QtKey(step.key));
      QCOMPARE(window.TextFieldPerLine->text(), QString::number(step.shown));
    }
    // The keys above must leave the count where one press of the upper button makes it 3.
    QTest::mouseClick(window.SpinFieldPerLine->upButton(), Qt::LeftButton);
    QCOMPARE(window.TextFieldPerLine->text(), QString("3"));
    // Values outside the range are pulled to its ends: 5000 becomes 999, the largest number the
    // three-character box can hold, and -1 becomes 0.
    window.SpinFieldPerLine->setValue(5000);
    QCOMPARE(window.TextFieldPerLine->text(), QString("999"));
    window.SpinFieldPerLine->setValue(-1);
    QCOMPARE(window.TextFieldPerLine->text(), QString("0"));
    QTest::mouseClick(window.SpinFieldPerLine->downButton(), Qt::LeftButton);
    QCOMPARE(window.SpinFieldPerLine->value(), 0);
    // Each key changes the value once. Three more changes come from the upper button, the 5000 and
    // the -1; the lower button pressed at 0 changes nothing and must send no signal.
    QCOMPARE(changes.count(), static_cast<int>(std::size(cases::kSpinnerKeys)) + 3);
  }

  // The box takes no typing, but its keys step the count.
  void theCountBoxsKeysStepTheCount() {
    frmVorbel& window = Open();
    // The 3 is the default count, unchanged by the typing.
    QTest::keyClicks(window.TextFieldPerLine, "12");
    QCOMPARE(window.TextFieldPerLine->text(), QString("3"));
    for (const cases::StepCase& step : cases::kCountBoxKeys) {
      QTest::keyClick(window.TextFieldPerLine, QtKey(step.key));
      // The spinner and the box are both read, so a key that moved one without the other is
      // noticed.
      QCOMPARE(window.SpinFieldPerLine->value(), step.shown);
      QCOMPARE(window.TextFieldPerLine->text(), QString::number(step.shown));
    }
  }

  // Alt and a caption's underlined letter: a button is pressed, a check box
  // ticked, a label's box gets the focus.
  void accessKeysReachTheirControls() {
    frmVorbel& window = OpenShown();
    for (const cases::AccessKeyCase& c : cases::kAccessKeys) {
      const QString letter(QChar(c.letter));
      // A negative index means the case leaves the list as the cases before it left it.
      if (c.lineDelimiter >= 0) window.CbInLineDelimiter->setCurrentIndex(c.lineDelimiter);
      // Gives a case that expects no effect a known focus to start from, so that a move away from
      // it would be noticed.
      if (c.effect == Effect::Nothing) Of(window, c.control)->setFocus();
      QWidget* focusBefore = QApplication::focusWidget();
      // The letter must be lower case, a to z: 'e' is 4 past 'a', and Key_A + 4 is Key_E.
      QTest::keyClick(&window, Qt::Key(Qt::Key_A + (c.letter - 'a')), Qt::AltModifier);
      ExpectEffect(window, c.effect, c.control, c.text, focusBefore);
      // The loop shares one window, so it stops at the first failing case and names its letter
      // instead of letting later cases fail in its wake.
      if (QTest::currentTestFailed()) QFAIL(qPrintable("after Alt+" + letter));
    }
  }

  // Keys on the focused control press no button but the focused one.
  void keysOnTheFocusedControl() {
    frmVorbel& window = OpenShown();
    for (const cases::KeyCase& c : cases::kKeys) {
      QWidget* focus = Of(window, c.focus);
      focus->setFocus();
      QTest::keyClick(focus, QtKey(c.key));
      // The focused control is also the expected target, so a key that reached some other button
      // shows up as a wrong effect.
      ExpectEffect(window, c.effect, c.focus, c.text, focus);
      if (QTest::currentTestFailed()) QFAIL(Row(c.focus).name.data());
    }
  }

  // Tab follows the table's order over the enabled controls, and Shift+Tab
  // from the first goes round to Convert; the window opens in the first.
  // The grid shows lines, whose cells Tab does not walk.
  void tabOrderFollowsTheTable() {
    WriteFile(Path("zones.tab"),
              QByteArray(cases::zones::kSource.data(), cases::zones::kSource.size()));
    // Presets the source so that the preview fills without typing, which would move the focus.
    Preset("FileName", "From", Path("zones.tab"));
    frmVorbel& window = OpenShown();
    // The lines come a moment after the window does; the walk has to meet a filled grid.
    QTRY_VERIFY(window.GridPreview->rowCount() > 0);
    QCOMPARE(QApplication::focusWidget(), window.TextFileFrom);
    // For an order of A, B, C it starts in A, expects B and C after two Tabs, A after a third, and
    // C again after Shift+Tab. The keys go to whichever widget has the focus, as a user's would.
    const auto walk = [&window](const std::vector<M>& order) {
      Of(window, order.front())->setFocus();
      for (std::size_t i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() == Of(window, order[i]), Row(order[i]).name.data());
      }
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), Of(window, order.front()));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
      QCOMPARE(QApplication::focusWidget(), Of(window, order.back()));
    };
    walk(cases::TabOrderAtFirstStart());
    // A line delimiter switches some controls on and others off, so the order to walk is a
    // different one.
    window.CbInLineDelimiter->setCurrentIndex(4);
    walk(cases::TabOrderWithLineDelimiter());
  }

  // The dialog's answer lands in its box, selected, the source's with its
  // proposed destination.
  void browseButtonsShowTheAnswerSelected() {
    // The expected "report.csv" holds for a path whose only dot is the one before the extension.
    if (dir_->path().contains('.')) QSKIP("the temporary folder's own path holds a dot");
    // The file has to exist: an answer that names a missing source leaves the boxes alone, as the
    // next test shows.
    WriteFile(dir_->filePath("report.txt"), "a\r\n");
    frmVorbel& window = Open();
    dialog_.answers.push_back(Path("report.txt").toStdString());
    QTest::mouseClick(window.CmdBrowseFrom, Qt::LeftButton);
    QCOMPARE(dialog_.calls.size(), std::size_t{1});
    QCOMPARE(FromUtf8(dialog_.calls[0].title), Text(cases::kSourceDialog));
    QCOMPARE(window.TextFileFrom->selectedText(), Path("report.txt"));
    QCOMPARE(window.TextFileTo->selectedText(), Path("report.csv"));

    // A destination, unlike a source, may name a file and even a folder that do not exist; it is
    // taken as it stands.
    dialog_.answers.push_back(Path("not yet/there.csv").toStdString());
    QTest::mouseClick(window.CmdBrowseTo, Qt::LeftButton);
    QCOMPARE(dialog_.calls.size(), std::size_t{2});
    QCOMPARE(FromUtf8(dialog_.calls[1].title), Text(cases::kDestinationDialog));
    // The dialog starts from the name proposed when the source was chosen.
    QCOMPARE(FromUtf8(dialog_.calls[1].initialName), Path("report.csv"));
    QCOMPARE(window.TextFileTo->text(), Path("not yet/there.csv"));
    QCOMPARE(window.TextFileTo->selectedText(), Path("not yet/there.csv"));
  }

  void browseSourceNamingNoFileChangesNoBox() {
    Preset("FileName", "From", "abc");
    frmVorbel& window = Open();
    // Puts the caret after the "a", which is what makes the expected selection "bc" and not the
    // whole text.
    window.TextFileFrom->setCursorPosition(1);
    dialog_.answers.push_back(Path("missing.txt").toStdString());
    QTest::mouseClick(window.CmdBrowseFrom, Qt::LeftButton);
    // Uses at(), which throws if no dialog was opened, where an index would read past the end.
    QCOMPARE(FromUtf8(dialog_.calls.at(0).initialName), QString("abc"));
    QCOMPARE(window.TextFileFrom->text(), QString("abc"));
    QCOMPARE(window.TextFileTo->text(), QString());
    // The selection still runs from the caret to the end.
    QCOMPARE(window.TextFileFrom->selectedText(), QString("bc"));
  }

  void droppedFilesActAsChosen() {
    frmVorbel& window = Open();
    // One window takes the drops one after another, so the boxes a case starts from are those the
    // case before it left; the order of kDrops matters.
    for (const cases::DropCase& c : cases::kDrops) {
      // Only cases marked as existing write their file; the others drop a name that this case has
      // not put on disk.
      if (c.exists) WriteFile(dir_->filePath(Text(c.file)), "a\r\n");
      Drop(window, dir_->filePath(Text(c.file)), Of(window, c.onto));
      QCOMPARE(window.TextFileFrom->text(), Path(Text(c.from)));
      QCOMPARE(window.TextFileTo->text(), Path(Text(c.to)));
    }
  }

  // The names as typed into the Qt boxes, blanks and all, reach the model.
  void messagesNameFilesAsTyped_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("message");
    // The name is a single blank between the two blanks of the sentence, hence three in a row in
    // the message.
    QTest::newRow("a blank") << " "
                             << "warn: The file   does not exist.";
    // A hex escape runs on as long as hex digits follow. Here it is ended by "s" and by the dot; a
    // letter from a to f in their place would be swallowed.
    QTest::newRow("non-ASCII") << QString::fromUtf8("r\xc3\xa9sum\xc3\xa9.txt")
                               << QString::fromUtf8(
                                      "warn: The file r\xc3\xa9sum\xc3\xa9.txt does not exist.");
  }
  void messagesNameFilesAsTyped() {
    QFETCH(QString, from);
    QFETCH(QString, message);
    frmVorbel& window = Open();
    window.TextFileFrom->setText(from);
    QCOMPARE(Convert(window), RunOutcome::Aborted);
    QCOMPARE(Texts(boxes_.shown), QStringList({message}));
    // A run refused before it starts stores no choices either.
    QVERIFY(store_->writes.empty());
  }

  // The same second click with both answers: the run must end differently for each.
  void secondConvertOffersToStop_data() {
    QTest::addColumn<bool>("stop");
    QTest::addColumn<RunOutcome>("outcome");
    QTest::newRow("Yes stops") << true << RunOutcome::Stopped;
    QTest::newRow("No goes on") << false << RunOutcome::Completed;
  }
  void secondConvertOffersToStop() {
    QFETCH(bool, stop);
    QFETCH(RunOutcome, outcome);
    const QString in = Path("big.txt");
    const QString out = Path("big.csv");
    const QByteArray line = "alpha\r\nbeta\r\ngamma\r\n";
    // 300,000 lines, three to a record, make 100,000 lines of output. The source has to be large
    // enough that the run yields to the window before it is finished.
    WriteFile(in, line.repeated(100000));
    Preset("FileName", "From", in);
    Preset("FileName", "To", out);
    frmVorbel& window = Open();
    boxes_.answers.push_back(stop);
    bool askedDuringRun = false;
    // Looks at the window at the very moment of the question, to prove that it came while the run
    // was under way and not before or after it.
    boxes_.onAsk = [&] { askedDuringRun = window.Running(); };
    // Fires at the run's first yield to the window.
    QTimer::singleShot(0, window.CmdConvert, [&window] { window.CmdConvert->click(); });
    // The queued click, the question and its answer all happen inside this call.
    QCOMPARE(Convert(window), outcome);
    QVERIFY(askedDuringRun);
    // No destination exists yet, so there is no question about replacing one, and the texts speak
    // of a file not made rather than left unchanged.
    QStringList boxes = {"ask: Stop the conversion? No destination file will be made."};
    if (stop) boxes << "warn: Stopped. The destination was not created.";
    QCOMPARE(Texts(boxes_.shown), boxes);
    const QByteArray full = QByteArray("alpha,beta,gamma\r\n").repeated(100000);
    if (stop) {
      QVERIFY(!QFile::exists(out));
      QCOMPARE(window.LbRunStatus->text(), QString("Stopped. The destination was not created."));
      QCOMPARE(window.ProgressRead->value(), 0);
    } else {
      QCOMPARE(ReadAll(out), full);
      // The label groups its digits as the locale does, so it is read back through the locale:
      // "100,000" counts as 100000 where the comma groups.
      QCOMPARE(QLocale().toLongLong(window.LbConvertedLine->text()), 100000);
    }
    // The choices are stored after a stop as well as after a full run; only closing the window
    // during the run, tested below, leaves them unwritten.
    QCOMPARE(WrittenKeys(Texts(store_->writes)), kAllWrites);
  }

  void closingDuringARunAsks_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("Yes stops and closes") << true;
    QTest::newRow("No goes on") << false;
  }
  void closingDuringARunAsks() {
    QFETCH(bool, stop);
    const QString in = Path("big.txt");
    const QString out = Path("big.csv");
    WriteFile(in, QByteArray("a\r\nb\r\nc\r\n").repeated(200000));
    Preset("FileName", "From", in);
    Preset("FileName", "To", out);
    // An old destination makes it visible whether a stopped run touched it, and brings up the
    // question about replacing it.
    WriteFile(out, "old,lines\r\n");
    frmVorbel& window = Open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken in order: the first answers the question about replacing the file, the second the one
    // about closing.
    boxes_.answers = {true, stop};
    // The close box, or Alt+F4: the window system asks the window to close.
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    QCOMPARE(Convert(window), stop ? RunOutcome::Stopped : RunOutcome::Completed);
    QStringList boxes = {
        "ask: Replace existing file " + QDir::toNativeSeparators(out) + "?",
        "ask: Stop the conversion and close the window? The destination will be left unchanged."};
    if (stop) boxes << "warn: Stopped. The destination was left unchanged.";
    QCOMPARE(Texts(boxes_.shown), boxes);
    // After No the window stays open as well as the run going on.
    QCOMPARE(window.isVisible(), !stop);
    const QByteArray written = ReadAll(out);
    if (stop) {
      // A run ended by closing the window stores nothing and leaves the old file byte for byte.
      QVERIFY(store_->writes.empty());
      QCOMPARE(written, QByteArray("old,lines\r\n"));
    } else {
      QCOMPARE(written, QByteArray("a,b,c\r\n").repeated(200000));
      QCOMPARE(WrittenKeys(Texts(store_->writes)), kAllWrites);
    }
    // Both files are closed: the destination can be removed and made anew.
    QVERIFY(QFile::remove(out));
    // The source too must have been let go, whether the run was stopped or went to its end.
    QVERIFY(QFile::remove(in));
  }

  // The choices hold still, Convert reads "Stop", a drop is refused, and the
  // bar moves; afterwards all is as before and the bar is full.
  void aRunHoldsItsChoicesAndShowsProgress() {
    const QString in = Path("big.txt");
    WriteFile(in, QByteArray("alpha\r\nbeta\r\ngamma\r\n").repeated(100000));
    // The dropped file exists, so a refusal is due to the run and not to a missing file.
    WriteFile(Path("other.txt"), "x\r\n");
    Preset("FileName", "From", in);
    Preset("FileName", "To", Path("big.csv"));
    frmVorbel& window = Open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Remembers which controls were enabled, so that the end of the test can ask for just that
    // state again, whatever the defaults are.
    std::map<M, bool> before;
    for (const MainControlRow& row : MainControls())
      before[row.id] = Of(window, row.id)->isEnabled();
    std::vector<M> liveDuringRun;
    QString captionDuringRun;
    // This value and the next would both fail the checks below, so a timer that never fired during
    // the run cannot pass unnoticed.
    int progressDuringRun = -1;
    bool dropTaken = true;
    // Runs inside the conversion, at a moment when it yields. It only collects what it sees; the
    // checks wait until Convert returns, since a failed one in here would leave just the lambda.
    QTimer::singleShot(0, &window, [&] {
      for (const MainControlRow& row : MainControls()) {
        if (cases::TakesInput(row) && Of(window, row.id)->isEnabled()) {
          liveDuringRun.push_back(row.id);
        }
      }
      captionDuringRun = window.CmdConvert->text();
      progressDuringRun = window.ProgressRead->value();
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(dir_->filePath("other.txt"))});
      QDragEnterEvent enter(window.rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
      QCoreApplication::sendEvent(&window, &enter);
      dropTaken = enter.isAccepted();
      // The drop is sent although the enter should have been refused: the source box must stay as
      // it is even then.
      QDropEvent dropped(window.rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
      QCoreApplication::sendEvent(&window, &dropped);
    });
    QCOMPARE(Convert(window), RunOutcome::Completed);
    // Both lists are sorted, so the order of the table and that of the expected controls play no
    // part.
    std::ranges::sort(liveDuringRun);
    std::vector<M> expectedLive(std::begin(cases::kLiveDuringRun), std::end(cases::kLiveDuringRun));
    std::ranges::sort(expectedLive);
    QVERIFY(liveDuringRun == expectedLive);
    QCOMPARE(captionDuringRun, QString(kStopCaption));
    // Strictly between the ends: the run had read something, but not everything, when it was
    // looked at.
    QVERIFY(progressDuringRun > 0 && progressDuringRun < kProgressFull);  // the size was known
    QVERIFY(!dropTaken);
    QCOMPARE(window.TextFileFrom->text(), in);
    QCOMPARE(window.CmdConvert->text(), QString("&Convert"));
    QCOMPARE(window.ProgressRead->value(), kProgressFull);
    // Covers every control of the table, also those that were disabled before the run and must be
    // so again.
    for (const MainControlRow& row : MainControls()) {
      QVERIFY2(Of(window, row.id)->isEnabled() == before[row.id], row.name.data());
    }
  }

  // `vorbel FILE` from a terminal: a relative name is the current folder's.
  void aFileHandedToTheProgramIsTheSource() {
    frmVorbel& window = Open();
    // The current folder belongs to the whole process. It is put back before the first check,
    // because a failing one returns at once and would leave the process inside a folder about to
    // be deleted.
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir_->path());
    window.StartWith("report.CSV");
    QDir::setCurrent(before);
    QCOMPARE(window.TextFileFrom->text(), Path("report.CSV"));
    // Compare "report.txt", which gives "report.csv": a source that already ends in csv, in
    // capitals here, gets ".converted" into its proposed name.
    QCOMPARE(window.TextFileTo->text(), Path("report.converted.csv"));
  }

  void figuresAreGroupedAsTheLocaleWritesNumbers() {
    // 3,000 one-field lines, three to a record, give 3,000 fields and 1,000 lines: enough for both
    // figures to need a group separator, which is a dot in German.
    WriteFile(Path("in.txt"), QByteArray("a\r\n").repeated(3000));
    Preset("FileName", "From", Path("in.txt"));
    Preset("FileName", "To", Path("out.csv"));
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    frmVorbel& window = Open();
    const RunOutcome outcome = Convert(window);
    // Put back before the checks, for a failing one would return and leave German numbers to the
    // tests that follow.
    QLocale::setDefault(before);
    QCOMPARE(outcome, RunOutcome::Completed);
    QCOMPARE(window.LbConvertedField->text(), QString("3.000"));
    QCOMPARE(window.LbConvertedLine->text(), QString("1.000"));
  }

  void aboutOpensModally() {
    frmVorbel& window = Open();
    QString seen;
    // Fires in the About window's own modal loop, because the click below does not return until
    // that window closes. If no such window is up, seen stays empty and the last check fails.
    QTimer::singleShot(0, &window, [&seen] {
      auto* about = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
      if (about == nullptr) return;
      seen = about->windowTitle();
      about->OkCB->click();
    });
    QTest::mouseClick(window.CmdAbout, Qt::LeftButton);
    QCOMPARE(seen, QString("About VORBEL"));
  }

  // The source's name typed in as the user does: the grid follows, marks the
  // short line and then the line the removal drops.
  void previewGridShowsTheSource() {
    namespace zones = cases::zones;
    // The size is passed along, so the bytes are written as they are, without a search for a
    // closing nul.
    WriteFile(Path("zones.tab"), QByteArray(zones::kSource.data(), zones::kSource.size()));
    Preset("InFile", "FieldDelimiter", QString::number(zones::kFieldDelimiter));
    Preset("InFile", "LineDelimiter", QString::number(zones::kLineDelimiter));
    Preset("InFile", "Separated", "1");
    frmVorbel& window = Open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // An empty source box gives this text, which shows that the preview has run once before the
    // typing starts.
    QTRY_COMPARE(window.LbPreviewStatus->text(), QString(kNoSourceForPreview));
    QTest::keyClicks(window.TextFileFrom, Path("zones.tab"));
    // The preview follows the typing with a delay, so the line count is waited for; once it is
    // right, the cells can be read directly.
    QTRY_COMPARE(window.GridPreview->rowCount(), zones::kLines);
    QCOMPARE(Headings(window.GridPreview), Texts(zones::kHeadings));
    QCOMPARE(RowTexts(window.GridPreview, 1), Texts(zones::kRow1));
    QCOMPARE(RowTexts(window.GridPreview, 2), Texts(zones::kRow2));
    const cases::Colour amber = cases::kCountDiffers;
    // The row whose field count differs is coloured, while row 1, an ordinary one, has no brush at
    // all.
    QCOMPARE(window.GridPreview->item(zones::kCountDiffersRow, 0)->background().color(),
             QColor(amber.red, amber.green, amber.blue));
    QCOMPARE(window.GridPreview->item(1, 0)->background().style(), Qt::NoBrush);
    QVERIFY(window.LbPreviewStatus->text().startsWith(Text(zones::kStatus)));

    QTest::keyClicks(window.TextLineToRemove, Text(zones::kLineToRemove));
    // Waiting for the first cell to change makes sure that the fonts read next belong to the new
    // preview.
    QTRY_COMPARE(window.GridPreview->item(0, 0)->text(), Text(zones::kRemovedFirstCell));
    QVERIFY(window.GridPreview->item(0, 2)->font().strikeOut());
    // Removal strikes out its own line only; the one after it stays plain.
    QVERIFY(!window.GridPreview->item(1, 2)->font().strikeOut());
    QVERIFY(window.GridPreview->geometry().right() < window.width());
    QVERIFY(window.GridPreview->geometry().bottom() < window.height());

    // One more letter makes the name that of no file: the old lines must go, and the status must
    // still say something.
    QTest::keyClicks(window.TextFileFrom, "x");
    QTRY_COMPARE(window.GridPreview->rowCount(), 0);
    QVERIFY(!window.LbPreviewStatus->text().isEmpty());
  }

  void previewShowsTheLettersOfACodePage() {
    namespace ansi = cases::ansi;
    WriteFile(Path("kunden.txt"), QByteArray(ansi::kSource.data(), ansi::kSource.size()));
    Preset("InFile", "FieldDelimiter", QString::number(ansi::kFieldDelimiter));
    Preset("InFile", "LineDelimiter", QString::number(ansi::kLineDelimiter));
    Preset("InFile", "Separated", "1");
    frmVorbel& window = Open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClicks(window.TextFileFrom, Path("kunden.txt"));
    // Each listed encoding has to turn the same bytes into the same row, so only those that agree
    // on the letters used here belong in kEncodings.
    for (const int encoding : ansi::kEncodings) {
      window.CbSourceEncoding->setCurrentIndex(encoding);
      QTRY_COMPARE(RowTexts(window.GridPreview, 1), Texts(ansi::kRow1));
    }
  }

  void findDelimitersSetsTheListsFromTheProposal_data() {
    QTest::addColumn<int>("at");
    for (std::size_t at = 0; at < std::size(cases::kFindDelimiters); ++at) {
      QTest::newRow(cases::kFindDelimiters[at].name.data()) << static_cast<int>(at);
    }
  }
  void findDelimitersSetsTheListsFromTheProposal() {
    QFETCH(int, at);
    const cases::FindCase& c = cases::kFindDelimiters[at];
    WriteFile(Path("in.txt"), QByteArray(c.source.data(), qsizetype(c.source.size())));
    // Only the detection is made up; the preview still comes from the real engine, so the grid
    // below shows what the proposed delimiters do to the real file.
    ProposingEngine engine;
    engine.proposal = cases::ProposalOf(c);
    Preset("FileName", "From", Path("in.txt"));
    frmVorbel& window = Open(&engine);
    // The starting point: a proposal has to move the list away from this item to be seen.
    QCOMPARE(window.CbInFieldDelimiter->currentIndex(), 0);
    QTest::mouseClick(window.CmdFindDelimiters, Qt::LeftButton);
    QCOMPARE(window.CbInFieldDelimiter->currentIndex(), c.fieldIndex);
    QCOMPARE(window.CbInFieldDelimiter->currentText(), Text(c.fieldItem));
    QCOMPARE(window.CbInLineDelimiter->currentIndex(), c.lineIndex);
    // The proposal also ticks the separated box, and with a line delimiter chosen the
    // fields-per-line spinner is off.
    QVERIFY(window.CheckSeparated->isChecked());
    QVERIFY(!window.SpinFieldPerLine->isEnabled());
    QCOMPARE(window.LbDetection->text(), Text(c.label));
    QStringList cells;
    for (const std::string_view cell : c.gridCells) cells << Text(cell);
    // Only the first four cells are compared, so a case must list exactly four.
    QTRY_COMPARE(RowTexts(window.GridPreview, c.gridRow).mid(0, 4), cells);
  }

  void aSecondFileGetsAFirstTryOfItsOwn() {
    namespace first_try = cases::first_try;
    const QString first = Path(Text(first_try::kFirstName));
    const QString second = Path(Text(first_try::kSecondName));
    WriteFile(first, QByteArray(first_try::kFirst.data(), qsizetype(first_try::kFirst.size())));
    WriteFile(second, QByteArray(first_try::kSecond.data(), qsizetype(first_try::kSecond.size())));
    // The second file's destination exists already, so converting it brings up a question about
    // replacing it.
    WriteFile(Path(Text(first_try::kSecondDestination)), "old");
    Preset("FileName", "From", first);
    Preset("FileName", "To", Path(Text(first_try::kFirstDestination)));
    Preset("InFile", "FieldDelimiter", QString::number(first_try::kFieldDelimiter));
    Preset("InFile", "LineDelimiter", QString::number(first_try::kLineDelimiter));
    Preset("InFile", "Separated", "1");
    Preset("OutFile", "ColToRemove", Text(first_try::kColToRemove));
    frmVorbel& window = Open();
    // A full run and a detection fill the labels that speak of the source; the loop below makes
    // sure they hold something before the drop is to change them.
    QCOMPARE(Convert(window), RunOutcome::Completed);
    QTest::mouseClick(window.CmdFindDelimiters, Qt::LeftButton);
    for (const M label : first_try::kLabelsOfTheSource) {
      QVERIFY2(!StateOf(Of(window, label)).isEmpty(), Row(label).name.data());
    }

    // From here on the window must show the second file's state, with nothing left over from the
    // first.
    Drop(window, dir_->filePath(Text(first_try::kSecondName)), window.FrameOption);
    for (const cases::Shown& shown : first_try::kAfterTheDrop) {
      QCOMPARE(StateOf(Of(window, shown.control)), Text(shown.state));
    }
    QCOMPARE(window.TextFileTo->text(), Path(Text(first_try::kSecondDestination)));
    QTRY_VERIFY(window.LbPreviewStatus->text().contains(Text(first_try::kRemovedColumn)));

    // Delimiters chosen so that the run completes but has something to warn about.
    window.CbInFieldDelimiter->setCurrentIndex(first_try::kFailingFieldDelimiter);
    window.CbInLineDelimiter->setCurrentIndex(first_try::kFailingLineDelimiter);
    // Drops the boxes of the first run, so that the ones counted below belong to the second.
    boxes_.shown.clear();
    QCOMPARE(Convert(window), RunOutcome::Completed);
    // Leaves out the questions, such as the one about the existing destination, which the fake
    // answers with Yes when nothing is queued.
    const QStringList warnings = Texts(boxes_.shown).filter(QRegularExpression("^warn: "));
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].startsWith("warn: " + Text(first_try::kBoxStart)),
             qPrintable(warnings[0]));
    // Paragraphs are parted by an empty line, so a text with two such breaks splits into three.
    QCOMPARE(warnings[0].split("\n\n").size(), first_try::kBoxParagraphs);

    window.TextFileFrom->clear();
    // Typing passes through many unfinished names; the destination has to follow the source to its
    // last letter.
    QTest::keyClicks(window.TextFileFrom, first);
    QTRY_COMPARE(window.TextFileTo->text(), Path(Text(first_try::kFirstDestination)));
  }

  void otherCodeIsAskedForAndAskedAgainWhenPickedAgain() {
    frmVorbel& window = Open();
    // A pick in the open list: the selection changes, then the list says
    // which item was activated.
    input_.answers = {std::string("58")};
    window.CbInFieldDelimiter->setCurrentIndex(11);
    // Qt sends activated only for a user's pick, so the test sends it by hand. The index change
    // and this signal together must bring up one question, not two.
    emit window.CbInFieldDelimiter->activated(11);
    QCOMPARE(input_.asked.size(), std::size_t{1});
    QCOMPARE(window.CbInFieldDelimiter->currentText(), QString("Other code (58)..."));
    // A single code fills the first place and leaves the second at 0.
    QCOMPARE(window.OptionsFromControls().inFieldDelimiter, (DelimiterPair{58, 0}));
    // The user's pick of the item already chosen: no change of index, a new code.
    input_.answers = {std::string("59+1")};
    // Two codes are typed with a plus sign and shown in the list with a blank between them.
    emit window.CbInFieldDelimiter->activated(11);
    QCOMPARE(input_.asked.size(), std::size_t{2});
    QCOMPARE(window.CbInFieldDelimiter->currentText(), QString("Other code (59 1)..."));
    // Cancelled on the line list: the list goes back to its item.
    window.CbInLineDelimiter->setCurrentIndex(4);
    // The queue of answers is empty by now, which the fake input box takes as Cancel.
    window.CbInLineDelimiter->setCurrentIndex(10);
    QCOMPARE(window.CbInLineDelimiter->currentIndex(), 4);
    // The caption must not pick up a code that was never given.
    QCOMPARE(window.CbInLineDelimiter->itemText(10), QString("Other code..."));
  }

  // Every caption and list item fits its control in the window's font, and
  // so do the longest texts the model leaves in a label.
  void nothingClips() {
    frmVorbel& window = Open();
    for (const cases::Shown& longest : cases::kLongestTexts) {
      // Set before the window is shown, so the loops below measure these texts along with the
      // others. The cast means kLongestTexts may name labels only.
      qobject_cast<QLabel*>(Of(window, longest.control))->setText(Text(longest.state));
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (QLabel* label : window.findChildren<QLabel*>()) {
      if (label->text().isEmpty()) continue;
      const QFontMetrics metrics(label->font());
      // The text is wrapped at the label's width in a box far taller than any label, so the result
      // is the height it really needs. TextShowMnemonic keeps the ampersand of an access key out
      // of the width.
      const QRect needed = metrics.boundingRect(
          QRect(0, 0, label->width(), 10000),
          Qt::TextWordWrap | Qt::TextShowMnemonic | static_cast<int>(label->alignment()),
          label->text());
      QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
               qPrintable(label->objectName()));
    }
    for (QComboBox* list : window.findChildren<QComboBox*>()) {
      QStyleOptionComboBox option;
      option.initFrom(list);
      // The part of the list that shows the text, without the frame and the arrow; the bare width
      // of the widget would let a text run under the arrow.
      const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxEditField, list);
      for (int i = 0; i < list->count(); ++i) {
        QVERIFY2(QFontMetrics(list->font()).horizontalAdvance(list->itemText(i)) <= field.width(),
                 qPrintable(list->objectName() + ": " + list->itemText(i)));
      }
    }
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
      // "&Convert" is measured as "Convert", and six pixels beyond the text must still fit in the
      // button.
      QVERIFY2(QFontMetrics(button->font())
                           .boundingRect(QRect(), Qt::TextShowMnemonic, button->text())
                           .width() +
                       6 <=
                   button->width(),
               qPrintable(button->objectName()));
    }
    for (QGroupBox* frame : window.findChildren<QGroupBox*>()) {
      // The title sits inside the frame's top edge, so 16 pixels are kept free beside it.
      // horizontalAdvance counts an ampersand as a character, so a title with one is measured
      // slightly wide.
      QVERIFY2(QFontMetrics(frame->font()).horizontalAdvance(frame->title()) + 16 <= frame->width(),
               qPrintable(frame->objectName()));
    }
    // Check box captions wrap beside the box, as the boxes paint them.
    for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = box->text();
      // Asks the style for the room beside the tick mark, which differs from one desktop style to
      // another.
      const QRect caption = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      const QRect needed = QFontMetrics(box->font())
                               .boundingRect(QRect(0, 0, caption.width(), 1000),
                                             Qt::TextWordWrap | Qt::TextShowMnemonic, box->text());
      // The message gives the needed size and then the room there is, so a failure on another
      // desktop can be judged from the log.
      QVERIFY2(needed.width() <= caption.width() && needed.height() <= caption.height(),
               qPrintable(QString("%1: %2x%3 in %4x%5")
                              .arg(box->objectName())
                              .arg(needed.width())
                              .arg(needed.height())
                              .arg(caption.width())
                              .arg(caption.height())));
    }
  }
};

// Makes the QApplication the widgets need, then runs the private slots in the order they are
// declared. The class with its Q_OBJECT is in this .cpp, so the output of moc has to be included
// after it.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
