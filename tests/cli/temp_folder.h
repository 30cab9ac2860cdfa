// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace vorbel::cli::testing {

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    // Outside a running test this is null, and the plain word "test" takes the place of the name.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("vorbel-cli-") + (test ? test->name() : "test") + "-" +
                       std::to_string(random());
    // Names of parameterised tests hold slashes. Left in, they would make nested folders, and the
    // destructor would remove only the innermost.
    for (char& c : name) {
      if (c == '/' || c == '\\') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // With an error code remove_all reports a failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  // Binary mode keeps Windows from turning LF into CR LF.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string.
inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vorbel::cli::testing
