// The parts of a window the model does not draw itself: the modal file
// dialog and message boxes, the browser, the clock behind the repaint
// throttle, and the way a view's texts become the engine's names and bytes.
// Each view fills them in with its toolkit; tests answer them directly.
//
// Texts crossing these interfaces are UTF-8.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorbel {

class FileSystem;
struct ConversionOptions;
struct Detection;
struct Preview;

struct FileFilter {
  std::string_view caption;  // "Text Files (*.TXT)"
  std::string_view pattern;  // "*.txt"
};

class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // An open-file dialog owned by the window that also takes names of files
  // that do not exist, the first filter selected at first. The chosen full
  // path in native spelling, or nullopt when the user cancelled. A dialog
  // that fails to open answers with the initial name.
  virtual std::optional<std::string> AskFileName(std::string_view title,
                                                 std::span<const FileFilter> filters,
                                                 std::string_view initialName) = 0;
};

// Modal to the window, with the application title as caption.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Exclamation icon, one OK button.
  virtual void Warn(std::string_view text) = 0;
  // Question icon, Yes and No, Yes the default; true for Yes.
  virtual bool AskYesNo(std::string_view question) = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // A new, visible browser window. False when none could be started; the
  // caller goes on regardless.
  virtual bool Open(std::string_view address) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point Now() const = 0;
};

class SteadyClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point Now() const override {
    return std::chrono::steady_clock::now();
  }
};

// A one-shot timer on the window's thread: Start replaces a call still
// pending, and `due` runs from the window's event loop, never from Start.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void Start(std::chrono::milliseconds delay, std::function<void()> due) = 0;
  virtual void Cancel() = 0;
};

// A small modal box owned by the window: a prompt, one line to type in, OK
// and Cancel. The typed text, or nullopt when the user cancelled.
class InputBox {
 public:
  virtual ~InputBox() = default;
  virtual std::optional<std::string> AskText(std::string_view prompt,
                                             std::string_view initialText) = 0;
};

// The engine's look at a source before a run: its first lines under a set
// of choices, and the choices that read it best.
class PreviewEngine {
 public:
  virtual ~PreviewEngine() = default;
  virtual Preview PreviewSource(const ConversionOptions& options) = 0;
  virtual Detection DetectChoices(const std::filesystem::path& source) = 0;
};

// How the texts of the controls reach the engine, and its messages come
// back. The default keeps names exactly as typed (the UTF-8 bytes on POSIX,
// the wide characters on Windows) and hands removal texts over as their
// UTF-8 bytes; a view on a system whose single-byte code page is not UTF-8
// converts them to that code page.
class TextCodec {
 public:
  virtual ~TextCodec() = default;
  virtual std::filesystem::path PathFromText(std::string_view text) const;
  // Removal texts and the field count: one byte per character.
  virtual std::string BytesFromText(std::string_view text) const;
  // A message of the engine; its file names are native bytes on POSIX and
  // UTF-8 on Windows.
  virtual std::string TextFromMessage(std::string_view bytes) const;
  // A count as the user's locale writes it, digits grouped. The default
  // takes the grouping of the program's C++ locale.
  virtual std::string TextFromCount(std::int64_t count) const;
};

// The decimal digits of `count` in groups from the right, as std::numpunct
// describes them: `grouping` holds the group sizes, the rightmost first, the
// last repeated; an empty one or a size of 0 or less ends the grouping.
std::string GroupDigits(std::int64_t count, std::string_view separator, std::string_view grouping);

// The parts a view hands to the model; a null pointer takes the default
// (the real file system, the steady clock, the plain codec). The dialog and
// the boxes have no default in the model: every view brings its own. The
// browser serves the about window, which each view shows itself. Without a
// timer the preview follows each change at once; without an input box
// "Other code..." keeps the list as it was; without a preview engine the
// engine's own runs on the model's file system.
struct WindowSeams {
  FileDialog* fileDialog = nullptr;
  MessageBoxes* messageBoxes = nullptr;
  UrlOpener* urlOpener = nullptr;
  FileSystem* fileSystem = nullptr;
  const Clock* clock = nullptr;
  const TextCodec* codec = nullptr;
  Timer* timer = nullptr;
  InputBox* inputBox = nullptr;
  PreviewEngine* preview = nullptr;
};

}  // namespace vorbel
