/*
 * Runs QtSettingsStore, directly and through choices::Read and choices::Write, mostly against an
 * ini file in a temporary folder. The file is removed before each test and data row, so a case
 * starts with no entries. Where a text must survive, the writing store is destroyed in an inner
 * block before a second one opens the same file. The last test leaves that file and looks at the
 * per-user store instead.
 */
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "vorbel/qt/qt_settings_store.h"
#include "vorbel/window/choice_entries.h"

using namespace vorbel;

class SettingsStoreTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString File() const { return dir_.filePath("choices.ini"); }

 private slots:
  void init() { QFile::remove(File()); }

  void textsComeBackExactly_data() {
    QTest::addColumn<QString>("text");
    // Many of these texts mean something to the ini format: outer blanks are trimmed, commas split
    // a list, a leading at sign marks a typed value and a semicolon starts a comment, unless the
    // text is quoted or escaped.
    QTest::newRow("empty") << QString("");
    QTest::newRow("blanks around") << QString("  C:\\data\\in.txt ");
    QTest::newRow("one blank") << QString(" ");
    QTest::newRow("commas") << QString("1,4,7..12");
    QTest::newRow("filters") << QString("F1=Orrin Vask, F2<=10, F3<>New York");
    QTest::newRow("leading at sign") << QString("@Variant(x)");
    QTest::newRow("quotes and semicolons") << QString("\"a\";b=c #d");
    QTest::newRow("non-ASCII") << QString::fromUtf8("r\xc3\xa9sum\xc3\xa9.txt");
  }
  void textsComeBackExactly() {
    QFETCH(QString, text);
    {
      QtSettingsStore store(File());
      choices::Write(store, choices::kColToRemove, text.toStdString());
      store.Flush();
    }
    QtSettingsStore reopened(File());
    QCOMPARE(QString::fromStdString(choices::Read(reopened, choices::kColToRemove)), text);
  }

  void absentEntriesGiveTheirDefaults() {
    QtSettingsStore store(File());
    QCOMPARE(store.ReadSetting("InFile", "FieldPerLine", "3"), std::string("3"));
    QCOMPARE(choices::Read(store, choices::kFieldPerLine), 3);
    QCOMPARE(choices::Read(store, choices::kFileFrom), std::string());
    QVERIFY(!QFile::exists(File()));  // reading never writes
  }

  void storedEmptyTextIsPresent() {
    QtSettingsStore store(File());
    store.WriteSetting("InFile", "FieldPerLine", "");
    QCOMPARE(store.ReadSetting("InFile", "FieldPerLine", "3"), std::string(""));
    // The default 3 stands in for an absent entry alone; an empty text that is present reads as
    // the number 0.
    QCOMPARE(choices::Read(store, choices::kFieldPerLine), 0);
  }

  void handWrittenListReadsAsWritten() {
    QFile ini(File());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // QSettings splits an unquoted value at its commas, so the store has to join the parts again.
    // The blank before the 4 is lost on the way.
    ini.write("[OutFile]\nColToRemove=1, 4,7..12\n");
    ini.close();
    QtSettingsStore store(File());
    QCOMPARE(choices::Read(store, choices::kColToRemove), std::string("1,4,7..12"));
  }

  void theTwoLineDelimitersAreSeparate() {
    {
      QtSettingsStore store(File());
      // Two different numbers, so that one entry overwriting the other would show.
      choices::Write(store, choices::kInLineDelimiter, 3);
      choices::Write(store, choices::kOutLineDelimiter, 1);
    }
    QtSettingsStore store(File());
    QCOMPARE(choices::Read(store, choices::kInLineDelimiter), 3);
    QCOMPARE(choices::Read(store, choices::kOutLineDelimiter), 1);
  }

  void userStoreLivesUnderTheApplicationTitle() {
    QTemporaryDir home;
    // The path applies to QSettings objects made afterwards, so it is set before the store is
    // built.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    {
      QtSettingsStore store;
      store.WriteSetting("FileName", "From", "in.txt");
      store.Flush();
    }
#ifdef Q_OS_WIN
    QSKIP("the registry is not redirected by QSettings::setPath");
#else
    const QString file = home.filePath("VORBEL/VORBEL.conf");
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QSettings raw(file, QSettings::IniFormat);
    QCOMPARE(raw.value("FileName/From").toString(), QString("in.txt"));
#endif
  }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "settings_store_test.moc"
