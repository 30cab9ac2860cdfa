#include "vorbel/preview.h"

namespace vorbel {

Detection DetectChoices(const std::filesystem::path& source, FileSystem& fileSystem) {
  (void)source;
  (void)fileSystem;
  Detection detection;
  detection.summary = "Nothing was found.";
  return detection;
}

}  // namespace vorbel
