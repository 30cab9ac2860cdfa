// What only the real modal windows show: the about window, the message
// boxes and the open-file dialog, each answered from inside its own modal
// loop, as a user would answer it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "view_cases.h"
#include "view_fixture.h"
#include "vorbel/engine/version.h"
#include "vorbel/win32/about_window.h"
#include "vorbel/win32/layout.h"

namespace vorbel::win32::testing {
namespace {

using A = AboutControl;

// Runs `step` at every tick of a thread timer until it returns true; the
// modal loops of the windows under test deliver the ticks.
class WhileModal {
 public:
  // A timer callback gets no pointer of the caller's, so the step is kept in one static place.
  // Only one WhileModal may therefore be alive at a time: a second would replace the first one's
  // step. The timer belongs to the thread, not to a window, and needs a message loop to fire,
  // which the modal window brings along.
  explicit WhileModal(std::function<bool()> step) {
    Step() = std::move(step);
    timer_ = SetTimer(nullptr, 0, 20, Tick);
  }
  // The step usually refers to locals of the test, so it is dropped together with the timer before
  // those go away. It also covers a step that did not get to return true.
  ~WhileModal() {
    KillTimer(nullptr, timer_);
    Step() = nullptr;
  }
  // A copy would stop the timer and clear the shared step while the original still relies on them.
  WhileModal(const WhileModal&) = delete;
  WhileModal& operator=(const WhileModal&) = delete;

 private:
  static std::function<bool()>& Step() {
    static std::function<bool()> step;
    return step;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD) {
    // The first test guards against a tick arriving after the step was cleared. A step that
    // returns false is called again about 20 milliseconds later; after true both timer and step
    // are gone. All of it runs on the test's own thread, so steps may use its locals without
    // locking.
    if (Step() && Step()()) {
      KillTimer(nullptr, timer);
      Step() = nullptr;
    }
  }
  UINT_PTR timer_;
};

// The thread's visible dialog box (message box or file dialog), if any.
HWND ShownDialog() {
  HWND found = nullptr;
  // The callback is a plain function pointer and cannot capture, so the result's address travels
  // as the LPARAM. Returning FALSE ends the search at the first match; without one, the result
  // stays null.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM result) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        // #32770 is the system's class for dialog boxes. The visibility test keeps the step
        // waiting until the box is really on the screen.
        if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
          *reinterpret_cast<HWND*>(result) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST_F(ViewTest, AboutWindowShowsTheVersionRecordAndOpensALinkPerClick) {
  frmVorbel& view = Open();
  std::wstring caption;
  std::vector<std::wstring> texts;
  bool ownerTookInput = true;
  bool okHadFocus = false;
  std::vector<ClippedCaption> clipped;
  // Everything is copied into locals here and compared after Click returns, because the window and
  // its controls exist only while the modal loop runs.
  WhileModal modal([&] {
    HWND about = FindWindowW(kAboutWindowClass, nullptr);
    if (about == nullptr) return false;
    const auto item = [about](A control) { return GetDlgItem(about, AboutControlId(control)); };
    caption = TextOf(about);
    for (const auto& [control, text] : view_cases::AboutWindowTexts()) {
      texts.push_back(TextOf(item(control)));
    }
    ownerTookInput = IsWindowEnabled(view.Window()) != 0;
    okHadFocus = GetFocus() == item(A::OkCB);
    clipped = ClippedCaptions(about, view.Dpi());
    // The clicks are sent, so both are finished before the key below is posted; each must open the
    // page once.
    for (int click = 0; click < 2; ++click) {
      SendMessageW(item(A::LabelLink), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
      SendMessageW(item(A::LabelLink), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    }
    // Posted and not sent, so that the step returns first and the window's own loop takes the key
    // and closes it.
    PostMessageW(item(A::OkCB), WM_KEYDOWN, VK_RETURN, 0);
    return true;
  });
  Click(MainControl::CmdAbout);

  EXPECT_EQ(caption, L"About VORBEL");
  std::vector<std::wstring> expected;
  for (const auto& [control, text] : view_cases::AboutWindowTexts()) {
    expected.push_back(WideFromUtf8(text));
  }
  EXPECT_EQ(texts, expected);
  EXPECT_FALSE(ownerTookInput);
  EXPECT_TRUE(okHadFocus);
  EXPECT_TRUE(clipped.empty()) << Utf8FromWide(clipped.front().text);
  EXPECT_EQ(browser_.opened, std::vector<std::string>(2, std::string(build::kHomePageAddress)));
  EXPECT_EQ(FindWindowW(kAboutWindowClass, nullptr), nullptr);
  EXPECT_TRUE(IsWindowEnabled(view.Window()));
}

// Keys on the Ok button, which has the focus: each opening of the window
// gets one, and one that does not close it is followed by the close box.
TEST_F(ViewTest, AboutWindowClosesOnEnterAndSpaceButNotOnEscape) {
  Open();
  for (const view_cases::AboutKeyCase& c : view_cases::kAboutKeys) {
    SCOPED_TRACE(static_cast<int>(c.key));
    bool stillOpen = false;
    int step = 0;
    // Works in two ticks. The first that finds the window posts the key; the next one looks
    // whether the window survived it. If the key closed it, Click may return before a second tick,
    // and stillOpen keeps its false.
    WhileModal modal([&] {
      HWND about = FindWindowW(kAboutWindowClass, nullptr);
      if (step == 0) {
        if (about == nullptr) return false;
        ++step;
        HWND ok = GetDlgItem(about, AboutControlId(A::OkCB));
        const WPARAM key = c.key == view_cases::Key::Escape  ? VK_ESCAPE
                           : c.key == view_cases::Key::Space ? VK_SPACE
                                                             : VK_RETURN;
        const LPARAM data = c.key == view_cases::Key::KeypadEnter ? (1 << 24) | 1 : 1;
        PostMessageW(ok, WM_KEYDOWN, key, data);
        PostMessageW(ok, WM_KEYUP, key, data | static_cast<LPARAM>(0xC0000000));
        return false;
      }
      stillOpen = about != nullptr;
      // Without this a key that does not close the window would leave Click waiting in the modal
      // loop for good.
      if (stillOpen) PostMessageW(about, WM_CLOSE, 0, 0);
      return true;
    });
    Click(MainControl::CmdAbout);
    EXPECT_EQ(!stillOpen, c.closes);
    EXPECT_EQ(FindWindowW(kAboutWindowClass, nullptr), nullptr);
  }
}

// A record of a message box taken while it is open, since its window is gone by the time the test
// compares.
struct BoxSeen {
  std::wstring caption;
  std::wstring text;
  HWND owner = nullptr;
  bool hasYes = false;
  bool hasNo = false;
  bool hasOk = false;
  bool yesIsDefault = false;
};

BoxSeen Look(HWND box) {
  BoxSeen seen;
  seen.caption = TextOf(box);
  // 0xFFFF is the identifier under which a message box keeps its text label.
  seen.text = TextOf(GetDlgItem(box, 0xFFFF));
  seen.owner = GetWindow(box, GW_OWNER);
  seen.hasYes = GetDlgItem(box, IDYES) != nullptr;
  seen.hasNo = GetDlgItem(box, IDNO) != nullptr;
  seen.hasOk = GetDlgItem(box, IDOK) != nullptr;
  // The default button has the focus and the default style.
  HWND yes = GetDlgItem(box, IDYES);
  seen.yesIsDefault = yes != nullptr && GetFocus() == yes &&
                      (GetWindowLongPtrW(yes, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  return seen;
}

TEST_F(ViewTest, MessageBoxesAreOwnedByTheWindowWithItsTitleAndTheirButtons) {
  frmVorbel& view = Open();
  Win32MessageBoxes boxes(view.Window());
  BoxSeen warning;
  {
    // The inner block ends this WhileModal before the loop below makes the next one; they share
    // the one static step.
    WhileModal modal([&] {
      HWND box = ShownDialog();
      if (box == nullptr) return false;
      warning = Look(box);
      // What a press of the button would send. Being posted, it closes the box only after the step
      // has returned.
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return true;
    });
    boxes.Warn("The file R\xc3\xa9sum\xc3\xa9.txt does not exist.");
  }
  EXPECT_EQ(warning.caption, L"VORBEL");
  EXPECT_EQ(warning.text, L"The file R\u00e9sum\u00e9.txt does not exist.");
  EXPECT_EQ(warning.owner, view.Window());
  EXPECT_TRUE(warning.hasOk);
  EXPECT_FALSE(warning.hasYes);

  // Both answers are tried, so a result that ignores the button cannot pass. The question's looks
  // must be the same each time.
  for (const int answer : {IDNO, IDYES}) {
    BoxSeen question;
    WhileModal modal([&] {
      HWND box = ShownDialog();
      if (box == nullptr) return false;
      question = Look(box);
      PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
      return true;
    });
    EXPECT_EQ(boxes.AskYesNo("Stop the conversion?"), answer == IDYES);
    EXPECT_EQ(question.caption, L"VORBEL");
    EXPECT_EQ(question.text, L"Stop the conversion?");
    EXPECT_EQ(question.owner, view.Window());
    EXPECT_TRUE(question.hasYes && question.hasNo);
    EXPECT_TRUE(question.yesIsDefault);
  }
}

TEST_F(ViewTest, OpenFileDialogTakesANewNameAndReportsCancel) {
  frmVorbel& view = Open();
  Win32FileDialog dialog(view.Window());
  const std::array filters = {FileFilter{"Text Files (*.TXT)", "*.txt"},
                              FileFilter{"All Files (*.*)", "*.*"}};
  const std::wstring chosen = (folder_ / L"n\u00e9w.csv").wstring();
  std::wstring title;
  std::wstring shownName;
  HWND owner = nullptr;
  {
    WhileModal modal([&] {
      HWND box = ShownDialog();
      if (box == nullptr) return false;
      // Read before the name is replaced, so shownName is the name the dialog was opened with.
      title = TextOf(box);
      owner = GetWindow(box, GW_OWNER);
      // The name box: a combo box (cmb13) or an edit (edt1), by version.
      HWND name = GetDlgItem(box, 0x47C);
      if (name == nullptr) name = GetDlgItem(box, 0x480);
      shownName = TextOf(name);
      SetWindowTextW(name, chosen.c_str());
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return true;
    });
    const auto answer = dialog.AskFileName("Source Text File", filters, "first.txt");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(WideFromUtf8(*answer), chosen);
  }
  EXPECT_EQ(title, L"Source Text File");
  EXPECT_EQ(owner, view.Window());
  EXPECT_EQ(shownName, L"first.txt");
  // The dialog accepted a name that does not exist and only returned it; creating the file is not
  // its business.
  EXPECT_FALSE(std::filesystem::exists(chosen));

  // The first WhileModal ended with its block, so this one has the shared step to itself. A
  // cancelled dialog gives no value, which differs from an empty name.
  WhileModal cancel([&] {
    HWND box = ShownDialog();
    if (box == nullptr) return false;
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  EXPECT_EQ(dialog.AskFileName("Destination CSV (Comma Separated Value) File", filters, ""),
            std::nullopt);
}

TEST(FilterList, IsCaptionAndPatternPairsEndedByAnEmptyOne) {
  const std::array filters = {FileFilter{"Text Files (*.TXT)", "*.txt"},
                              FileFilter{"All Files (*.*)", "*.*"}};
  static const wchar_t raw[] = L"Text Files (*.TXT)\0*.txt\0All Files (*.*)\0*.*\0\0";
  // The length is given because the text has zeros inside, at the first of which a plain
  // conversion would stop. One is taken off for the zero the compiler adds to the literal; the two
  // written at its end remain, one for the last pattern and one for the list.
  const std::wstring expected(raw, std::size(raw) - 1);
  EXPECT_EQ(FilterList(filters), expected);
  // These are OFN_EXPLORER and OFN_HIDEREADONLY. OFN_FILEMUSTEXIST is not among them, which is
  // what lets the dialog take a new name.
  EXPECT_EQ(kOpenFileFlags, 0x80004u);
}

}  // namespace
}  // namespace vorbel::win32::testing
