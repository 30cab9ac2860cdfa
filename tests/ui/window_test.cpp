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
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <memory>

#include "vorbel/engine/preview.h"
#include "vorbel/qt/about_window.h"
#include "vorbel/qt/main_window.h"
#include "vorbel/qt/up_down.h"
#include "window_fakes.h"

using namespace vorbel;

Q_DECLARE_METATYPE(vorbel::RunOutcome)

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// The state a control shows, as one text, for tables of expectations.
QString StateOf(QWidget* control) {
  if (auto* list = qobject_cast<QComboBox*>(control)) return QString::number(list->currentIndex());
  if (auto* box = qobject_cast<QLineEdit*>(control)) return box->text();
  if (auto* check = qobject_cast<QCheckBox*>(control)) return QString::number(check->checkState());
  if (auto* spin = qobject_cast<UpDown*>(control)) return QString::number(spin->value());
  return "<unknown control>";
}

const QStringList kAllWrites = {
    "FileName/From",        "FileName/To",      "InFile/FieldDelimiter", "InFile/LineDelimiter",
    "InFile/FieldPerLine",  "OutFile/ForceDQ",  "OutFile/LineDelimiter", "OutFile/ColToRemove",
    "OutFile/LineToRemove", "InFile/Separated", "InFile/Quoted",         "OutFile/FieldDelimiter",
    "OutFile/ByteOrderMark"};

// Detection answered by the test; previews by the engine itself.
class ProposingEngine final : public PreviewEngine {
 public:
  Detection proposal;
  Preview PreviewSource(const ConversionOptions& options) override {
    return vorbel::PreviewSource(options);
  }
  Detection DetectChoices(const std::filesystem::path&) override { return proposal; }
};

QStringList Headings(const QTableWidget* grid) {
  QStringList headings;
  for (int i = 0; i < grid->columnCount(); ++i) headings << grid->horizontalHeaderItem(i)->text();
  return headings;
}

QStringList RowTexts(const QTableWidget* grid, int row) {
  QStringList cells;
  for (int i = 0; i < grid->columnCount(); ++i) {
    const QTableWidgetItem* item = grid->item(row, i);
    cells << (item != nullptr ? item->text() : QString("-"));
  }
  return cells;
}

QStringList WrittenKeys(const QStringList& writes) {
  QStringList keys;
  for (const QString& write : writes) keys << write.section('=', 0, 0);
  return keys;
}

}  // namespace

// The Qt view: its widgets, and that the user's input on them reaches the
// window model. The behaviour itself is tested on the model, without any
// toolkit (tests/window).
class WindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  FakeFileDialog dialog_;
  FakeMessageBoxes boxes_;
  FakeBrowser browser_;
  FakeInputBox input_;
  RecordingStore* store_ = nullptr;
  std::unique_ptr<frmVorbel> window_;

  QString Path(const QString& name) const { return QDir::toNativeSeparators(dir_->filePath(name)); }
  QString IniFile() const { return dir_->filePath("settings/VORBEL.ini"); }

  void Preset(const QString& section, const QString& key, const QString& text) {
    QtSettingsStore store(IniFile());
    store.WriteSetting(section.toStdString(), key.toStdString(), text.toStdString());
    store.Flush();
  }

  frmVorbel& Open(PreviewEngine* preview = nullptr) {
    auto store = std::make_unique<RecordingStore>(IniFile());
    store_ = store.get();
    WindowSeams seams{&dialog_, &boxes_, &browser_, nullptr};
    seams.inputBox = &input_;
    seams.preview = preview;
    window_ = std::make_unique<frmVorbel>(std::move(store), seams);
    return *window_;
  }

  RunOutcome Convert(frmVorbel& window) {
    RunOutcome outcome{};
    auto connection = connect(&window, &frmVorbel::conversionFinished, this,
                              [&outcome](RunOutcome finished) { outcome = finished; });
    QTest::mouseClick(window.CmdConvert, Qt::LeftButton);
    disconnect(connection);
    return outcome;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/vorbelXXXXXX");
    QVERIFY(dir_->isValid());
    dialog_ = FakeFileDialog();
    boxes_ = FakeMessageBoxes();
    browser_ = FakeBrowser();
    input_ = FakeInputBox();
  }
  void cleanup() {
    window_.reset();
    dir_.reset();
  }

  void firstStartShowsTheDefaults() {
    frmVorbel& window = Open();
    QCOMPARE(window.objectName(), QString("frmVorbel"));
    QCOMPARE(window.windowTitle(), QString("VORBEL"));
    QCOMPARE(window.size(), QSize(886, 432));
    // The desktop's font, at most at its own size.
    QCOMPARE(window.font().family(), QApplication::font().family());
    QVERIFY(window.font().pointSizeF() <= QApplication::font().pointSizeF());
    QCOMPARE(window.CmdConvert->text(), QString("&Convert"));
    QCOMPARE(window.ProgressRead->value(), 0);
    QCOMPARE(window.LbTimeLeft->text(), QString());
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(store_->reads,
             QStringList({"FileName/From", "FileName/To", "InFile/FieldDelimiter",
                          "InFile/LineDelimiter", "InFile/FieldPerLine", "OutFile/LineDelimiter",
                          "OutFile/ForceDQ", "OutFile/ColToRemove", "OutFile/LineToRemove",
                          "InFile/Separated", "InFile/Quoted", "OutFile/FieldDelimiter",
                          "OutFile/ByteOrderMark", "InFile/FieldDelimiterCode",
                          "InFile/LineDelimiterCode"}));
    QCOMPARE(window.TextFileFrom->text(), QString());
    QCOMPARE(window.TextFileTo->text(), QString());
    QCOMPARE(window.CbInFieldDelimiter->count(), 12);
    QCOMPARE(window.CbInFieldDelimiter->itemText(11), QString("Other code..."));
    QCOMPARE(window.CbInFieldDelimiter->itemText(7), QString("TAB (9)"));
    QCOMPARE(window.CbInFieldDelimiter->currentText(), QString("CR LF (13 10)"));
    QCOMPARE(window.CbInLineDelimiter->count(), 11);
    QCOMPARE(window.CbInLineDelimiter->currentText(), QString("None"));
    QCOMPARE(window.CbInLineDelimiter->itemText(9), QString("RS (30)"));
    QCOMPARE(window.CbOutLineDelimiter->count(), 4);
    QCOMPARE(window.CbOutLineDelimiter->currentText(), QString("CR LF (13 10)"));
    QVERIFY(window.SpinFieldPerLine->isEnabled());
    QVERIFY(window.TextFieldPerLine->isEnabled());
    QCOMPARE(window.SpinFieldPerLine->value(), 3);
    QCOMPARE(window.TextFieldPerLine->text(), QString("3"));
    QVERIFY(window.TextFieldPerLine->isReadOnly());
    QCOMPARE(window.TextFieldPerLine->maxLength(), 3);
    QCOMPARE(window.CheckForceDQ->checkState(), Qt::Unchecked);
    QCOMPARE(window.CheckSeparated->checkState(), Qt::Unchecked);
    QVERIFY(!window.CheckSeparated->isEnabled());
    QCOMPARE(window.CbOutFieldDelimiter->count(), 3);
    QCOMPARE(window.CbOutFieldDelimiter->currentText(), QString("Comma (44)"));
    QCOMPARE(window.CheckByteOrderMark->checkState(), Qt::Unchecked);
    QCOMPARE(window.LbSourceEncoding->text(), QString());
    QCOMPARE(window.TextColToRemove->text(), QString());
    QCOMPARE(window.TextLineToRemove->text(), QString());
    QCOMPARE(window.LbConvertedField->text(), QString());
    QCOMPARE(window.LbConvertedLine->text(), QString());
    QVERIFY(store_->writes.isEmpty());
  }

  void storedValuesAreRestored_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");
    QTest::newRow("source name with blanks") << "FileName/From"
                                             << "  in file.txt "
                                             << "TextFileFrom"
                                             << "  in file.txt ";
    QTest::newRow("index 3.5") << "InFile/FieldDelimiter"
                               << "3.5"
                               << "CbInFieldDelimiter"
                               << "4";
    QTest::newRow("line list index") << "InFile/LineDelimiter"
                                     << "9"
                                     << "CbInLineDelimiter"
                                     << "9";
    QTest::newRow("count restored") << "InFile/FieldPerLine"
                                    << "12"
                                    << "TextFieldPerLine"
                                    << "12";
    QTest::newRow("output list") << "OutFile/LineDelimiter"
                                 << "3"
                                 << "CbOutLineDelimiter"
                                 << "3";
    QTest::newRow("ticked") << "OutFile/ForceDQ"
                            << "1"
                            << "CheckForceDQ"
                            << "2";
    QTest::newRow("quoted") << "InFile/Quoted"
                            << "1"
                            << "CheckQuoted"
                            << "2";
    QTest::newRow("separated") << "InFile/Separated"
                               << "1"
                               << "CheckSeparated"
                               << "2";
    QTest::newRow("CSV semicolon") << "OutFile/FieldDelimiter"
                                   << "1"
                                   << "CbOutFieldDelimiter"
                                   << "1";
    QTest::newRow("mark") << "OutFile/ByteOrderMark"
                          << "1"
                          << "CheckByteOrderMark"
                          << "2";
    QTest::newRow("columns") << "OutFile/ColToRemove"
                             << "1,4,7..12"
                             << "TextColToRemove"
                             << "1,4,7..12";
    QTest::newRow("lines") << "OutFile/LineToRemove"
                           << " -1 "
                           << "TextLineToRemove"
                           << " -1 ";
  }
  void storedValuesAreRestored() {
    QFETCH(QString, entry);
    QFETCH(QString, stored);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    Preset(entry.section('/', 0, 0), entry.section('/', 1), stored);
    frmVorbel& window = Open();
    auto* widget = window.findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    QCOMPARE(StateOf(widget), shown);
  }

  void enableRuleAtStart_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("None") << "0" << true;
    QTest::newRow("CR LF") << "1" << false;
  }
  void enableRuleAtStart() {
    QFETCH(QString, stored);
    QFETCH(bool, enabled);
    Preset("InFile", "LineDelimiter", stored);
    frmVorbel& window = Open();
    QCOMPARE(window.SpinFieldPerLine->isEnabled(), enabled);
    QCOMPARE(window.TextFieldPerLine->isEnabled(), enabled);
    QCOMPARE(window.CheckSeparated->isEnabled(), !enabled);
  }

  void enableRuleOnSelection() {
    frmVorbel& window = Open();
    window.SpinFieldPerLine->setValue(7);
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

  void separatedBoxTicksWithALineDelimiter() {
    frmVorbel& window = Open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.CheckSeparated, Qt::LeftButton);
    QVERIFY(!window.CheckSeparated->isChecked());  // disabled with "None"
    window.CbInLineDelimiter->setCurrentIndex(4);
    QTest::mouseClick(window.CheckSeparated, Qt::LeftButton);
    QVERIFY(window.CheckSeparated->isChecked());
    QVERIFY(window.OptionsFromControls().separated);
  }

  // A semicolon CSV with a semicolon in quotes, the box ticked by a click.
  void quotedBoxReadsQuotedFields() {
    const QString in = Path("in.txt");
    const QString out = Path("out.csv");
    WriteFile(in, "Name;City\r\n\"Vask; Orrin\";Oslo\r\n");
    Preset("FileName", "From", in);
    Preset("FileName", "To", out);
    Preset("InFile", "FieldDelimiter", "8");
    Preset("InFile", "LineDelimiter", "1");
    Preset("InFile", "Separated", "1");
    frmVorbel& window = Open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.CheckQuoted->text(), QString("Fields &may be in double quotes"));
    QTest::mouseClick(window.CheckQuoted, Qt::LeftButton);
    QVERIFY(window.CheckQuoted->isChecked());
    QCOMPARE(Convert(window), RunOutcome::Completed);
    QCOMPARE(ReadAll(out), QByteArray("Name,City\r\nVask; Orrin,Oslo\r\n"));
    QVERIFY(store_->writes.contains("InFile/Quoted=1"));
  }

  void spinnerDrivesTheCountBox() {
    frmVorbel& window = Open();
    QSignalSpy changes(window.SpinFieldPerLine, &UpDown::valueChanged);
    QTest::mouseClick(window.SpinFieldPerLine->upButton(), Qt::LeftButton);
    QCOMPARE(window.TextFieldPerLine->text(), QString("4"));
    QTest::keyClick(window.SpinFieldPerLine, Qt::Key_Down);
    QTest::keyClick(window.SpinFieldPerLine, Qt::Key_Down);
    QCOMPARE(window.TextFieldPerLine->text(), QString("2"));
    window.SpinFieldPerLine->setValue(5000);
    QCOMPARE(window.TextFieldPerLine->text(), QString("999"));
    window.SpinFieldPerLine->setValue(-1);
    QCOMPARE(window.TextFieldPerLine->text(), QString("0"));
    QTest::mouseClick(window.SpinFieldPerLine->downButton(), Qt::LeftButton);
    QCOMPARE(window.SpinFieldPerLine->value(), 0);
    QCOMPARE(changes.count(), 5);
    // The box takes no typing, but its keys step the count.
    QTest::keyClicks(window.TextFieldPerLine, "12");
    QCOMPARE(window.TextFieldPerLine->text(), QString("0"));
    const std::pair<Qt::Key, int> keys[] = {
        {Qt::Key_Up, 1}, {Qt::Key_PageUp, 11}, {Qt::Key_Down, 10}, {Qt::Key_PageDown, 0}};
    for (const auto& [key, value] : keys) {
      QTest::keyClick(window.TextFieldPerLine, key);
      QCOMPARE(window.SpinFieldPerLine->value(), value);
      QCOMPARE(window.TextFieldPerLine->text(), QString::number(value));
    }
  }

  // Alt and a caption's underlined letter: a button is pressed, a check box
  // ticked (both a moment later, as the toolkit shows the press), a label's
  // box gets the focus.
  void accessKeysReachTheirControls() {
    frmVorbel& window = Open();
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_U, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), window.TextColToRemove);
    QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), window.TextFileFrom);
    QTest::keyClick(&window, Qt::Key_Q, Qt::AltModifier);
    QTRY_COMPARE(window.CheckForceDQ->checkState(), Qt::Checked);
    QTest::keyClick(&window, Qt::Key_B, Qt::AltModifier);
    QTRY_COMPARE(dialog_.calls.size(), std::size_t{1});
    QCOMPARE(dialog_.calls[0].title, QString("Source Text File"));
    QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(dialog_.calls.size(), std::size_t{2});
    QCOMPARE(dialog_.calls[1].title, QString("Destination CSV (Comma Separated Value) File"));
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(boxes_.shown, QStringList({"warn: No source file selected."}));
  }

  void browseSourceProposesTheDestination_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destinationBefore");
    QTest::addColumn<QString>("destinationAfter");
    QTest::newRow("report.txt") << "report.txt"
                                << ""
                                << "report.csv";
    QTest::newRow("two dots") << "report.2007.txt"
                              << ""
                              << "report.2007.csv";
    QTest::newRow("a name is left alone") << "report.txt"
                                          << "mine.csv"
                                          << "mine.csv";
  }
  void browseSourceProposesTheDestination() {
    QFETCH(QString, source);
    QFETCH(QString, destinationBefore);
    QFETCH(QString, destinationAfter);
    if (dir_->path().contains('.')) QSKIP("the temporary folder's own path holds a dot");
    WriteFile(dir_->filePath(source), "a\r\n");
    Preset("FileName", "To", destinationBefore);
    frmVorbel& window = Open();
    const QString chosen = Path(source);
    dialog_.answers.push_back(chosen);
    QTest::mouseClick(window.CmdBrowseFrom, Qt::LeftButton);

    QCOMPARE(dialog_.calls.size(), std::size_t{1});
    QCOMPARE(dialog_.calls[0].title, QString("Source Text File"));
    QCOMPARE(dialog_.calls[0].filters,
             QStringList({"Delimited text (*.txt;*.tsv;*.tab;*.csv;*.dat)", "Text Files (*.TXT)",
                          "All Files (*.*)"}));
    QCOMPARE(dialog_.calls[0].initialName, QString());
    QCOMPARE(window.TextFileFrom->text(), chosen);
    QCOMPARE(window.TextFileFrom->selectedText(), chosen);
    const QString expected = destinationAfter.isEmpty() || !destinationBefore.isEmpty()
                                 ? destinationAfter
                                 : Path(destinationAfter);
    QCOMPARE(window.TextFileTo->text(), expected);
    if (destinationBefore.isEmpty()) QCOMPARE(window.TextFileTo->selectedText(), expected);
  }

  void browseSourceNamingNoFileChangesNoBox() {
    Preset("FileName", "From", "abc");
    frmVorbel& window = Open();
    window.TextFileFrom->setCursorPosition(1);
    dialog_.answers.push_back(Path("missing.txt"));
    QTest::mouseClick(window.CmdBrowseFrom, Qt::LeftButton);
    QCOMPARE(dialog_.calls.at(0).initialName, QString("abc"));
    QCOMPARE(window.TextFileFrom->text(), QString("abc"));
    QCOMPARE(window.TextFileTo->text(), QString());
    // The selection still runs from the caret to the end.
    QCOMPARE(window.TextFileFrom->selectedText(), QString("bc"));
  }

  void browseCancelChangesNothing() {
    Preset("FileName", "From", "in.txt");
    Preset("FileName", "To", "out.csv");
    frmVorbel& window = Open();
    window.TextFileFrom->setCursorPosition(0);
    dialog_.answers.push_back(std::nullopt);
    dialog_.answers.push_back(std::nullopt);
    QTest::mouseClick(window.CmdBrowseFrom, Qt::LeftButton);
    QTest::mouseClick(window.CmdBrowseTo, Qt::LeftButton);
    QCOMPARE(dialog_.calls.size(), std::size_t{2});
    QCOMPARE(window.TextFileFrom->text(), QString("in.txt"));
    QCOMPARE(window.TextFileTo->text(), QString("out.csv"));
    QVERIFY(!window.TextFileFrom->hasSelectedText());
    QVERIFY(!window.TextFileTo->hasSelectedText());
  }

  void browseDestinationTakesANewName() {
    Preset("FileName", "To", "old.csv");
    frmVorbel& window = Open();
    const QString chosen = Path("not yet/there.csv");
    dialog_.answers.push_back(chosen);
    QTest::mouseClick(window.CmdBrowseTo, Qt::LeftButton);
    QCOMPARE(dialog_.calls.at(0).title, QString("Destination CSV (Comma Separated Value) File"));
    QCOMPARE(dialog_.calls.at(0).initialName, QString("old.csv"));
    QCOMPARE(window.TextFileTo->text(), chosen);
    QCOMPARE(window.TextFileTo->selectedText(), chosen);
    QVERIFY(boxes_.shown.isEmpty());
  }

  void droppedFilesActAsChosen() {
    WriteFile(dir_->filePath("drop.txt"), "a\r\n");
    frmVorbel& window = Open();
    auto drop = [&window](const QString& file, QWidget* onto) {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(file)});
      // As the window system does it: the enter finds the widget that takes
      // drops, and the drop goes to that widget.
      QDragEnterEvent enter(onto->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
      QCoreApplication::sendEvent(onto, &enter);
      QVERIFY(enter.isAccepted());
      const QPoint at = onto->mapTo(&window, onto->rect().center());
      QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&window, &dropped);
    };
    drop(dir_->filePath("drop.txt"), window.FrameOption);
    QCOMPARE(window.TextFileFrom->text(), Path("drop.txt"));
    QCOMPARE(window.TextFileTo->text(), Path("drop.csv"));
    drop(dir_->filePath("elsewhere.csv"), window.TextFileTo);
    QCOMPARE(window.TextFileFrom->text(), Path("drop.txt"));
    QCOMPARE(window.TextFileTo->text(), Path("elsewhere.csv"));
    drop(dir_->filePath("missing.txt"), window.TextFileFrom);
    QCOMPARE(window.TextFileFrom->text(), Path("drop.txt"));
  }

  void convertRunsEndToEnd_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("fieldDelimiter");
    QTest::addColumn<QString>("lineToRemove");
    QTest::addColumn<QByteArray>("oldDestination");  // empty: none
    QTest::addColumn<bool>("replace");
    QTest::addColumn<RunOutcome>("outcome");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("figures");  // fields/lines, "/" while never shown

    const QByteArray sixFields = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n";
    QTest::newRow("completed") << sixFields << "0"
                               << "" << QByteArray() << true << RunOutcome::Completed
                               << QStringList() << QByteArray("a,b,c\r\nd,e,f\r\n") << "6/2";
    QTest::newRow("replace declined")
        << sixFields << "0"
        << "" << QByteArray("old") << false << RunOutcome::Aborted
        << QStringList({"ask: Replace existing file %out?"}) << QByteArray("old") << "/";
    QTest::newRow("missing field delimiter")
        << QByteArray(33000, 'x') << "6"
        << "" << QByteArray() << true << RunOutcome::Stopped
        << QStringList(
               {"warn: Missing field delimiter. Line 1 has a field longer than 32000 characters."})
        << QByteArray("<missing>") << "0/0";
  }
  void convertRunsEndToEnd() {
    QFETCH(QByteArray, source);
    QFETCH(QString, fieldDelimiter);
    QFETCH(QString, lineToRemove);
    QFETCH(QByteArray, oldDestination);
    QFETCH(bool, replace);
    QFETCH(RunOutcome, outcome);
    QFETCH(QStringList, boxes);
    QFETCH(QByteArray, csv);
    QFETCH(QString, figures);
    const QString in = Path("in.txt");
    const QString out = Path("out.csv");
    WriteFile(in, source);
    if (!oldDestination.isEmpty()) WriteFile(out, oldDestination);
    Preset("FileName", "From", in);
    Preset("FileName", "To", out);
    Preset("InFile", "FieldDelimiter", fieldDelimiter);
    Preset("OutFile", "LineToRemove", lineToRemove);
    boxes_.answers.push_back(replace);
    frmVorbel& window = Open();

    QCOMPARE(Convert(window), outcome);
    boxes.replaceInStrings("%out", out);
    QCOMPARE(boxes_.shown, boxes);
    QCOMPARE(ReadAll(out), csv);
    QCOMPARE(window.LbConvertedField->text() + "/" + window.LbConvertedLine->text(), figures);
    if (outcome == RunOutcome::Aborted) {
      QVERIFY(store_->writes.isEmpty());
    } else {
      QCOMPARE(store_->writes,
               QStringList({"FileName/From=" + in, "FileName/To=" + out,
                            "InFile/FieldDelimiter=" + fieldDelimiter, "InFile/LineDelimiter=0",
                            "InFile/FieldPerLine=3", "OutFile/ForceDQ=0", "OutFile/LineDelimiter=0",
                            "OutFile/ColToRemove=", "OutFile/LineToRemove=" + lineToRemove,
                            "InFile/Separated=0", "InFile/Quoted=0", "OutFile/FieldDelimiter=0",
                            "OutFile/ByteOrderMark=0"}));
    }
  }

  void messagesNameFilesAsTyped_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    QTest::newRow("a blank") << " "
                             << ""
                             << "warn: The file   does not exist.";
    QTest::newRow("non-ASCII") << QString::fromUtf8("r\xc3\xa9sum\xc3\xa9.txt") << ""
                               << QString::fromUtf8(
                                      "warn: The file r\xc3\xa9sum\xc3\xa9.txt does not exist.");
  }
  void messagesNameFilesAsTyped() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    const QString in = Path("in.txt");
    WriteFile(in, "a\r\n");
    frmVorbel& window = Open();
    window.TextFileFrom->setText(from.replace("%in", in));
    window.TextFileTo->setText(to);
    QCOMPARE(Convert(window), RunOutcome::Aborted);
    QCOMPARE(boxes_.shown, QStringList({message}));
    QVERIFY(store_->writes.isEmpty());
  }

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
    WriteFile(in, line.repeated(100000));
    Preset("FileName", "From", in);
    Preset("FileName", "To", out);
    frmVorbel& window = Open();
    boxes_.answers.push_back(stop);
    bool askedDuringRun = false;
    boxes_.onAsk = [&] { askedDuringRun = window.Running(); };
    // Fires at the run's first yield to the window.
    QTimer::singleShot(0, window.CmdConvert, [&window] { window.CmdConvert->click(); });
    QCOMPARE(Convert(window), outcome);
    QVERIFY(askedDuringRun);
    QCOMPARE(boxes_.shown, QStringList({"ask: Stop the conversion?"}));
    const QByteArray written = ReadAll(out);
    const QByteArray full = QByteArray("alpha,beta,gamma\r\n").repeated(100000);
    if (stop) {
      QVERIFY(written.size() < full.size());
      QVERIFY(written.isEmpty() || written.endsWith("\r\n"));
    } else {
      QCOMPARE(written, full);
    }
    QCOMPARE(QLocale().toLongLong(window.LbConvertedLine->text()), written.count('\n'));
    QCOMPARE(WrittenKeys(store_->writes), kAllWrites);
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
    frmVorbel& window = Open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    boxes_.answers.push_back(stop);
    // The close box, or Alt+F4: the window system asks the window to close.
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    QCOMPARE(Convert(window), stop ? RunOutcome::Stopped : RunOutcome::Completed);
    QCOMPARE(boxes_.shown, QStringList({"ask: Stop the conversion?"}));
    QCOMPARE(window.isVisible(), !stop);
    const QByteArray written = ReadAll(out);
    if (stop) {
      QVERIFY(store_->writes.isEmpty());
      QVERIFY(written.size() < 600000);
    } else {
      QCOMPARE(written, QByteArray("a,b,c\r\n").repeated(200000));
      QCOMPARE(WrittenKeys(store_->writes), kAllWrites);
    }
    // Both files are closed: the destination can be removed and made anew.
    QVERIFY(QFile::remove(out));
    QVERIFY(QFile::remove(in));
  }

  // The choices hold still, Convert reads "Stop", a drop is refused, and the
  // bar moves; afterwards all is as before and the bar is full.
  void aRunHoldsItsChoicesAndShowsProgress() {
    const QString in = Path("big.txt");
    WriteFile(in, QByteArray("alpha\r\nbeta\r\ngamma\r\n").repeated(100000));
    WriteFile(Path("other.txt"), "x\r\n");
    Preset("FileName", "From", in);
    Preset("FileName", "To", Path("big.csv"));
    frmVorbel& window = Open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList enabledDuringRun;
    QString captionDuringRun;
    int progressDuringRun = -1;
    bool dropTaken = true;
    QTimer::singleShot(0, &window, [&] {
      for (QWidget* control : window.findChildren<QWidget*>()) {
        if (control->isEnabled() && !control->objectName().isEmpty() &&
            (qobject_cast<QLineEdit*>(control) != nullptr ||
             qobject_cast<QComboBox*>(control) != nullptr ||
             qobject_cast<QAbstractButton*>(control) != nullptr ||
             qobject_cast<UpDown*>(control) != nullptr)) {
          enabledDuringRun << control->objectName();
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
      QDropEvent dropped(window.rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
      QCoreApplication::sendEvent(&window, &dropped);
    });
    QCOMPARE(Convert(window), RunOutcome::Completed);
    enabledDuringRun.sort();
    QCOMPARE(enabledDuringRun, QStringList({"CmdAbout", "CmdConvert"}));
    QCOMPARE(captionDuringRun, QString("&Stop"));
    QVERIFY(progressDuringRun > 0 && progressDuringRun < 1000);  // the size was known
    QVERIFY(!dropTaken);
    QCOMPARE(window.TextFileFrom->text(), in);
    QCOMPARE(window.CmdConvert->text(), QString("&Convert"));
    QCOMPARE(window.ProgressRead->value(), 1000);
    QVERIFY(window.TextFileFrom->isEnabled());
    QVERIFY(window.CmdBrowseTo->isEnabled());
    QVERIFY(window.SpinFieldPerLine->isEnabled());
    QVERIFY(!window.CheckSeparated->isEnabled());  // the enable rule's, as before
  }

  // `vorbel FILE` from a terminal: a relative name is the current folder's.
  void aFileHandedToTheProgramIsTheSource() {
    frmVorbel& window = Open();
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir_->path());
    window.StartWith("report.CSV");
    QDir::setCurrent(before);
    QCOMPARE(window.TextFileFrom->text(), Path("report.CSV"));
    QCOMPARE(window.TextFileTo->text(), Path("report.converted.csv"));
  }

  void figuresAreGroupedAsTheLocaleWritesNumbers() {
    WriteFile(Path("in.txt"), QByteArray("a\r\n").repeated(3000));
    Preset("FileName", "From", Path("in.txt"));
    Preset("FileName", "To", Path("out.csv"));
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    frmVorbel& window = Open();
    const RunOutcome outcome = Convert(window);
    QLocale::setDefault(before);
    QCOMPARE(outcome, RunOutcome::Completed);
    QCOMPARE(window.LbConvertedField->text(), QString("3.000"));
    QCOMPARE(window.LbConvertedLine->text(), QString("1.000"));
  }

  void aFailureNamesTheFile() {
    WriteFile(Path("in.txt"), "a\r\n");
    const QString out = Path("no such folder/out.csv");
    Preset("FileName", "From", Path("in.txt"));
    Preset("FileName", "To", out);
    frmVorbel& window = Open();
    QCOMPARE(Convert(window), RunOutcome::Aborted);
    QCOMPARE(boxes_.shown.size(), 1);
    QVERIFY2(boxes_.shown[0].startsWith("warn: Cannot create " + out + ": "),
             qPrintable(boxes_.shown[0]));
  }

  void enterInATextBoxPressesNoButton() {
    frmVorbel& window = Open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (QLineEdit* box : {window.TextFileFrom, window.TextFileTo, window.TextColToRemove}) {
      QTest::keyClick(box, Qt::Key_Return);
      QTest::keyClick(box, Qt::Key_Enter);
    }
    QTest::keyClick(window.CbInFieldDelimiter, Qt::Key_Escape);
    QVERIFY(boxes_.shown.isEmpty());
    QVERIFY(dialog_.calls.empty());
  }

  void aboutOpensModally() {
    frmVorbel& window = Open();
    QString seen;
    QTimer::singleShot(0, &window, [&seen] {
      auto* about = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
      if (about == nullptr) return;
      seen = about->windowTitle();
      about->OkCB->click();
    });
    QTest::mouseClick(window.CmdAbout, Qt::LeftButton);
    QCOMPARE(seen, QString("About VORBEL"));
  }

  // A tab file as a run would read it, typed in as the user does: the grid
  // follows, marks the short line and then the line the removal drops.
  void previewGridShowsTheSource() {
    WriteFile(Path("zones.tab"),
              "code\tzone\tcomment\r\nAD\tEurope/Andorra\t\r\n"
              "AE\tAsia/Dubai\r\nAF\tAsia/Kabul\tx\r\n");
    Preset("InFile", "FieldDelimiter", "7");
    Preset("InFile", "LineDelimiter", "1");
    Preset("InFile", "Separated", "1");
    frmVorbel& window = Open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.LbPreviewStatus->text(), QString(kNoSourceForPreview));
    QTest::keyClicks(window.TextFileFrom, Path("zones.tab"));
    QTRY_COMPARE(window.GridPreview->rowCount(), 4);
    QCOMPARE(Headings(window.GridPreview), QStringList({"Line", "Fields", "1", "2", "3"}));
    QCOMPARE(RowTexts(window.GridPreview, 1), QStringList({"2", "3", "AD", "Europe/Andorra", ""}));
    QCOMPARE(RowTexts(window.GridPreview, 2),
             QStringList({"3", "2 (not 3)", "AE", "Asia/Dubai", "-"}));
    QCOMPARE(window.GridPreview->item(2, 0)->background().color(), QColor(255, 236, 179));
    QCOMPARE(window.GridPreview->item(1, 0)->background().style(), Qt::NoBrush);
    QVERIFY(window.LbPreviewStatus->text().startsWith("The whole source: 4 lines."));

    QTest::keyClicks(window.TextLineToRemove, "1");
    QTRY_COMPARE(window.GridPreview->item(0, 0)->text(), QString("1 (removed)"));
    QVERIFY(window.GridPreview->item(0, 2)->font().strikeOut());
    QVERIFY(!window.GridPreview->item(1, 2)->font().strikeOut());
    QVERIFY(window.GridPreview->geometry().right() < window.width());
    QVERIFY(window.GridPreview->geometry().bottom() < window.height());

    QTest::keyClicks(window.TextFileFrom, "x");
    QTRY_COMPARE(window.GridPreview->rowCount(), 0);
    QVERIFY(!window.LbPreviewStatus->text().isEmpty());
  }

  void findDelimitersSetsTheListsFromTheProposal() {
    WriteFile(Path("in.txt"), "a,b\nc,d\n");
    ProposingEngine engine;
    engine.proposal.found = true;
    engine.proposal.confidence = 0.9;
    engine.proposal.choices.inFieldDelimiter = {44, 0};
    engine.proposal.choices.inLineDelimiter = {10, 0};
    engine.proposal.choices.separated = true;
    Preset("FileName", "From", Path("in.txt"));
    frmVorbel& window = Open(&engine);
    QCOMPARE(window.CbInFieldDelimiter->currentIndex(), 0);
    QTest::mouseClick(window.CmdFindDelimiters, Qt::LeftButton);
    QCOMPARE(window.CbInFieldDelimiter->currentText(), QString("Comma (44)"));
    QCOMPARE(window.CbInLineDelimiter->currentText(), QString("LF (10)"));
    QVERIFY(window.CheckSeparated->isChecked());
    QVERIFY(!window.SpinFieldPerLine->isEnabled());
    QCOMPARE(window.LbDetection->text(), QString("Found with 90 % confidence."));
    QTRY_COMPARE(RowTexts(window.GridPreview, 1), QStringList({"2", "2", "c", "d"}));
  }

  void otherCodeIsAskedForAndAskedAgainWhenPickedAgain() {
    frmVorbel& window = Open();
    // A pick in the open list: the selection changes, then the list says
    // which item was activated.
    input_.answers = {QString("58")};
    window.CbInFieldDelimiter->setCurrentIndex(11);
    emit window.CbInFieldDelimiter->activated(11);
    QCOMPARE(input_.asked.size(), 1);
    QCOMPARE(window.CbInFieldDelimiter->currentText(), QString("Other code (58)..."));
    QCOMPARE(window.OptionsFromControls().inFieldDelimiter, (DelimiterPair{58, 0}));
    // The user's pick of the item already chosen: no change of index, a new code.
    input_.answers = {QString("59+1")};
    emit window.CbInFieldDelimiter->activated(11);
    QCOMPARE(input_.asked.size(), 2);
    QCOMPARE(window.CbInFieldDelimiter->currentText(), QString("Other code (59 1)..."));
    // Cancelled on the line list: the list goes back to its item.
    window.CbInLineDelimiter->setCurrentIndex(4);
    window.CbInLineDelimiter->setCurrentIndex(10);
    QCOMPARE(window.CbInLineDelimiter->currentIndex(), 4);
    QCOMPARE(window.CbInLineDelimiter->itemText(10), QString("Other code..."));
  }

  // A spreadsheet's Unicode text through the controls: read by its mark,
  // said so, and written with the UTF-8 mark and the chosen delimiter.
  void utf16SourceConvertsThroughTheControls() {
    const QString in = Path("in.txt");
    const QString out = Path("out.csv");
    const QString text = QString::fromUtf8("Name\tCity\r\nJos\u00e9\tM\u00fcnchen\r\n") +
                         QString::fromUcs4(U"\U0001F600\tZ\r\n");
    QByteArray wide("\xFF\xFE");
    for (const QChar unit : text) {
      wide += static_cast<char>(unit.unicode() & 0xFF);
      wide += static_cast<char>(unit.unicode() >> 8);
    }
    WriteFile(in, wide);
    Preset("FileName", "From", in);
    Preset("FileName", "To", out);
    frmVorbel& window = Open();
    window.CbInFieldDelimiter->setCurrentIndex(7);  // TAB (9)
    window.CbInLineDelimiter->setCurrentIndex(1);   // CR LF
    QTest::mouseClick(window.CheckSeparated, Qt::LeftButton);
    window.CbOutFieldDelimiter->setCurrentIndex(1);  // semicolon
    window.TextLineToRemove->setText(QString::fromUtf8("F2=M\u00fcnchen"));
    QCOMPARE(Convert(window), RunOutcome::Completed);
    QCOMPARE(boxes_.shown, QStringList());
    QCOMPARE(ReadAll(out), QByteArray("\xEF\xBB\xBFName;City\r\n\xF0\x9F\x98\x80;Z\r\n"));
    QCOMPARE(window.LbSourceEncoding->text(), QString("Source read as UTF-16LE"));
    QVERIFY(store_->writes.contains("OutFile/FieldDelimiter=1"));
  }

  // Every caption and list item fits its control in the window's font.
  void nothingClips() {
    frmVorbel& window = Open();
    // The longest text the run leaves beside the figures.
    window.LbSourceEncoding->setText("Source read as UTF-16BE");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (QLabel* label : window.findChildren<QLabel*>()) {
      if (label->text().isEmpty()) continue;
      const QFontMetrics metrics(label->font());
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
      const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxEditField, list);
      for (int i = 0; i < list->count(); ++i) {
        QVERIFY2(QFontMetrics(list->font()).horizontalAdvance(list->itemText(i)) <= field.width(),
                 qPrintable(list->objectName() + ": " + list->itemText(i)));
      }
    }
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
      QVERIFY2(QFontMetrics(button->font())
                           .boundingRect(QRect(), Qt::TextShowMnemonic, button->text())
                           .width() +
                       6 <=
                   button->width(),
               qPrintable(button->objectName()));
    }
    for (QGroupBox* frame : window.findChildren<QGroupBox*>()) {
      QVERIFY2(QFontMetrics(frame->font()).horizontalAdvance(frame->title()) + 16 <= frame->width(),
               qPrintable(frame->objectName()));
    }
    // Check box captions wrap beside the box, as the boxes paint them.
    for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = box->text();
      const QRect caption = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      const QRect needed = QFontMetrics(box->font())
                               .boundingRect(QRect(0, 0, caption.width(), 1000),
                                             Qt::TextWordWrap | Qt::TextShowMnemonic, box->text());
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

QTEST_MAIN(WindowTest)
#include "window_test.moc"
