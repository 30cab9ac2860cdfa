#include "vorbel/settings_store.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "vorbel/choice_entries.h"
#include "vorbel/conversion_options.h"

using namespace vorbel;

Q_DECLARE_METATYPE(const choices::NumberEntry*)

class SettingsStoreTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString File() const { return dir_.filePath("choices.ini"); }

 private slots:
  void init() { QFile::remove(File()); }

  void textsComeBackExactly_data() {
    QTest::addColumn<QString>("text");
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
      SettingsStore store(File());
      choices::Write(store, choices::kColToRemove, text);
      store.Flush();
    }
    SettingsStore reopened(File());
    const QString read = choices::Read(reopened, choices::kColToRemove);
    QCOMPARE(read, text);
    QVERIFY(!read.isNull());
  }

  void absentEntriesGiveTheirDefaults() {
    SettingsStore store(File());
    QCOMPARE(store.ReadSetting("InFile", "FieldPerLine", "3"), QString("3"));
    QCOMPARE(choices::Read(store, choices::kFieldPerLine), 3);
    QCOMPARE(choices::Read(store, choices::kFileFrom), QString());
    QVERIFY(!QFile::exists(File()));  // reading never writes
  }

  void storedEmptyTextIsPresent() {
    SettingsStore store(File());
    store.WriteSetting("InFile", "FieldPerLine", "");
    QCOMPARE(store.ReadSetting("InFile", "FieldPerLine", "3"), QString(""));
    QCOMPARE(choices::Read(store, choices::kFieldPerLine), 0);
  }

  void handWrittenListReadsAsWritten() {
    QFile ini(File());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[OutFile]\nColToRemove=1, 4,7..12\n");
    ini.close();
    SettingsStore store(File());
    QCOMPARE(choices::Read(store, choices::kColToRemove), QString("1,4,7..12"));
  }

  void numbersAreReadLeniently_data() {
    QTest::addColumn<const choices::NumberEntry*>("entry");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    const auto* field = &choices::kInFieldDelimiter;
    const auto* line = &choices::kInLineDelimiter;
    const auto* count = &choices::kFieldPerLine;
    const auto* quoting = &choices::kForceDQ;
    const auto* out = &choices::kOutLineDelimiter;
    QTest::newRow("half to even down") << field << "2.5" << 2;
    QTest::newRow("half to even up") << field << "3.5" << 4;
    QTest::newRow("blanks around") << field << " 4 " << 4;
    QTest::newRow("trailing junk") << field << "4x" << 4;
    QTest::newRow("no number") << field << "x" << 0;
    QTest::newRow("empty") << field << "" << 0;
    QTest::newRow("last item") << field << "6" << 6;
    QTest::newRow("past the list") << field << "7" << 0;
    QTest::newRow("negative index") << field << "-1" << 0;
    QTest::newRow("beyond 16 bits") << field << "65536" << 0;
    QTest::newRow("line list last") << line << "9" << 9;
    QTest::newRow("line list past") << line << "10" << 0;
    QTest::newRow("output list last") << out << "3" << 3;
    QTest::newRow("output rounds out of range") << out << "3.5" << 0;
    QTest::newRow("count empty") << count << "" << 0;
    QTest::newRow("count inner blanks") << count << "1 2" << 12;
    QTest::newRow("count top") << count << "999" << 999;
    QTest::newRow("count past top") << count << "1000" << 3;
    QTest::newRow("count negative") << count << "-1" << 3;
    QTest::newRow("count beyond 32 bits") << count << "99999999999" << 3;
    QTest::newRow("quoting ticked") << quoting << "1" << 1;
    QTest::newRow("quoting rounds up") << quoting << "0.6" << 1;
    QTest::newRow("quoting grayed") << quoting << "2" << 0;
  }
  void numbersAreReadLeniently() {
    QFETCH(const choices::NumberEntry*, entry);
    QFETCH(QString, stored);
    QFETCH(int, expected);
    SettingsStore store(File());
    store.WriteSetting(entry->section, entry->key, stored);
    QCOMPARE(choices::Read(store, *entry), expected);
  }

  void numbersAreWrittenAsPlainDecimals() {
    SettingsStore store(File());
    choices::Write(store, choices::kFieldPerLine, 12);
    choices::Write(store, choices::kInFieldDelimiter, -1);
    QCOMPARE(store.ReadSetting("InFile", "FieldPerLine", {}), QString("12"));
    QCOMPARE(store.ReadSetting("InFile", "FieldDelimiter", {}), QString("-1"));
  }

  void theTwoLineDelimitersAreSeparate() {
    {
      SettingsStore store(File());
      choices::Write(store, choices::kInLineDelimiter, 3);
      choices::Write(store, choices::kOutLineDelimiter, 1);
    }
    SettingsStore store(File());
    QCOMPARE(choices::Read(store, choices::kInLineDelimiter), 3);
    QCOMPARE(choices::Read(store, choices::kOutLineDelimiter), 1);
  }

  void listBoundsFollowTheDelimiterTables() {
    QCOMPARE(static_cast<std::size_t>(choices::kInFieldDelimiter.high + 1),
             InFieldDelimiterItems().size());
    QCOMPARE(static_cast<std::size_t>(choices::kInLineDelimiter.high + 1),
             InLineDelimiterItems().size());
    QCOMPARE(static_cast<std::size_t>(choices::kOutLineDelimiter.high + 1),
             OutLineDelimiterItems().size());
  }

  void userStoreLivesUnderTheApplicationTitle() {
    QTemporaryDir home;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    {
      SettingsStore store;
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
