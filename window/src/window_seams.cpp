#include "vorbel/window_seams.h"

namespace vorbel {

std::filesystem::path TextCodec::PathFromText(std::string_view text) const {
#ifdef _WIN32
  // The UTF-8 text becomes the wide name the user typed.
  const std::u8string utf8(text.begin(), text.end());
  return std::filesystem::path(utf8);
#else
  return std::filesystem::path(std::string(text));
#endif
}

std::string TextCodec::BytesFromText(std::string_view text) const { return std::string(text); }

std::string TextCodec::TextFromMessage(std::string_view bytes) const { return std::string(bytes); }

}  // namespace vorbel
