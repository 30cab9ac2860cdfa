// How the window's texts become the engine's bytes and file names, and back.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorbel {

// A file name exactly as typed: the local 8-bit bytes on POSIX, the wide
// characters on Windows.
inline std::filesystem::path PathFromText(const QString& text) {
#ifdef _WIN32
  return std::filesystem::path(text.toStdWString());
#else
  return std::filesystem::path(text.toLocal8Bit().toStdString());
#endif
}

// Removal texts and the field count: characters of the local code page.
inline std::string BytesFromText(const QString& text) { return text.toLocal8Bit().toStdString(); }

// A message of the engine. Its file names are native bytes on POSIX and
// UTF-8 on Windows (PathText), so the two platforms decode differently.
inline QString TextFromMessage(std::string_view bytes) {
  const auto size = static_cast<qsizetype>(bytes.size());
#ifdef _WIN32
  return QString::fromUtf8(bytes.data(), size);
#else
  return QString::fromLocal8Bit(bytes.data(), size);
#endif
}

}  // namespace vorbel
