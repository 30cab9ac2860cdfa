/*
 * Tests the About window: what it shows, what its link does and which keys close it. The tests
 * that only look build the window without showing it; those that click or type go through
 * ClosesAfter, which runs the window modally and acts on it from inside its own event loop. A fake
 * browser takes the place of the real one and is renewed before each test, so the opened addresses
 * belong to one test alone. The expected texts and key cases come from view_cases.h.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include "view_cases.h"
#include "vorbel/engine/version.h"
#include "vorbel/qt/about_window.h"
#include "window_fakes.h"

using namespace vorbel;

class AboutTest : public QObject {
  Q_OBJECT

 private:
  // The window gets this object by reference, so what it recorded can still be read after the
  // window is gone.
  FakeBrowser browser_;

  // Shows the window modally, lets `act` work on it, and tells whether it
  // closed by itself afterwards.
  bool ClosesAfter(const std::function<void(frmAbout&)>& act) {
    frmAbout about(browser_);
    bool closedByAct = false;
    // exec() blocks, so the work is queued beforehand and starts once the modal loop runs.
    QTimer::singleShot(0, &about, [&] {
      QVERIFY(QTest::qWaitForWindowActive(&about));
      act(about);
      // Events the act left in the queue are handled before visibility is read.
      QCoreApplication::processEvents();
      closedByAct = !about.isVisible();
      // A window still open, as after the two link clicks, must be closed here or exec() would not
      // return.
      if (about.isVisible()) about.done(QDialog::Rejected);
    });
    about.exec();
    return closedByAct;
  }

 private slots:
  void init() { browser_ = FakeBrowser(); }

  void showsTheVersionRecord() {
    // The second round shows that a window built after another has gone shows the same.
    for (int opening = 0; opening < 2; ++opening) {
      frmAbout about(browser_);
      QCOMPARE(about.objectName(), QString("frmAbout"));
      QCOMPARE(about.windowTitle(), QString("About VORBEL"));
      QCOMPARE(about.size(), QSize(373, 123));
      QVERIFY(!about.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
      QVERIFY(!about.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
      for (const auto& [control, text] : view_cases::AboutWindowTexts()) {
        auto* shown = about.findChild<QWidget*>(FromUtf8(Row(control).name));
        QVERIFY2(shown != nullptr, Row(control).name.data());
        const auto* label = qobject_cast<QLabel*>(shown);
        const auto* button = qobject_cast<QPushButton*>(shown);
        // A control listed in AboutWindowTexts() has to be a label or a push button: what is no
        // label is read as a button.
        QCOMPARE(label != nullptr ? label->text() : button->text(), QString::fromStdString(text));
      }
      QVERIFY(about.LabelLink->font().underline());
      QCOMPARE(about.LabelLink->palette().color(QPalette::WindowText), QColor(0, 0, 255));
      QVERIFY(!about.Legal->text().isEmpty());
      QCOMPARE(about.Legal->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }
  }

  void eachClickOpensTheHomePage_data() {
    QTest::addColumn<bool>("browserStarts");
    QTest::newRow("browser starts") << true;
    QTest::newRow("no browser") << false;
  }
  void eachClickOpensTheHomePage() {
    QFETCH(bool, browserStarts);
    browser_.succeeds = browserStarts;
    const bool closed = ClosesAfter([](frmAbout& about) {
      QTest::mouseClick(about.LabelLink, Qt::LeftButton);
      QTest::mouseClick(about.LabelLink, Qt::LeftButton);
    });
    QVERIFY(!closed);
    QCOMPARE(browser_.opened.size(), std::size_t{2});
    QCOMPARE(QUrl(vorbel::FromUtf8(browser_.opened.front())),
             QUrl(QString(build::kHomePageAddress)));
    QVERIFY(QUrl(QString(build::kHomePageAddress)).isValid());
  }

  void keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    for (const view_cases::AboutKeyCase& c : view_cases::kAboutKeys) {
      // A key added to kAboutKeys needs its own case here, or it is run as Escape.
      switch (c.key) {
        case view_cases::Key::Return:
          QTest::newRow("Enter") << int(Qt::Key_Return) << c.closes;
          break;
        case view_cases::Key::KeypadEnter:
          QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << c.closes;
          break;
        case view_cases::Key::Space:
          QTest::newRow("Space") << int(Qt::Key_Space) << c.closes;
          break;
        default:
          QTest::newRow("Escape") << int(Qt::Key_Escape) << c.closes;
          break;
      }
    }
  }
  void keys() {
    QFETCH(int, key);
    QFETCH(bool, closes);
    const bool closed = ClosesAfter([key](frmAbout& about) {
      // The key goes to whichever widget has the focus, so the result speaks for OkCB only if this
      // holds first.
      QCOMPARE(QApplication::focusWidget(), about.OkCB);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    });
    QCOMPARE(closed, closes);
  }
};

// The class sits in a .cpp file, so the output of moc for it is included below.
QTEST_MAIN(AboutTest)
#include "about_test.moc"
