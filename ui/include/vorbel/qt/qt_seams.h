// The Qt window's real file dialog, message boxes, browser and text codec,
// behind the model's seams.
#pragma once

#include <QString>
#include <QTimer>

#include "vorbel/window/window_seams.h"

class QWidget;

namespace vorbel {

inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class QtFileDialog final : public FileDialog {
 public:
  explicit QtFileDialog(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> AskFileName(std::string_view title,
                                         std::span<const FileFilter> filters,
                                         std::string_view initialName) override;

 private:
  QWidget* parent_;
};

class QtMessageBoxes final : public MessageBoxes {
 public:
  explicit QtMessageBoxes(QWidget* parent) : parent_(parent) {}
  void Warn(std::string_view text) override;
  bool AskYesNo(std::string_view question) override;

 private:
  QWidget* parent_;
};

class DesktopUrlOpener final : public UrlOpener {
 public:
  bool Open(std::string_view address) override;
};

class QtTimer final : public Timer {
 public:
  QtTimer();
  void Start(std::chrono::milliseconds delay, std::function<void()> due) override;
  void Cancel() override;

 private:
  QTimer timer_;
  std::function<void()> due_;
};

class QtInputBox final : public InputBox {
 public:
  explicit QtInputBox(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> AskText(std::string_view prompt,
                                     std::string_view initialText) override;

 private:
  QWidget* parent_;
};

// Names exactly as typed and removal texts in the local code page, as
// QString hands them over (window_text.h).
class QtTextCodec final : public TextCodec {
 public:
  std::filesystem::path PathFromText(std::string_view text) const override;
  std::string BytesFromText(std::string_view text) const override;
  std::string TextFromMessage(std::string_view bytes) const override;
  // As the desktop's locale writes numbers (QLocale's default).
  std::string TextFromCount(std::int64_t count) const override;
};

}  // namespace vorbel
