// Files held in memory for the preview's and detection's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "vorbel/engine/file_system.h"

namespace vorbel::testing {

// Files held in memory, plus one endless file that makes its bytes on
// demand; counts every byte read and refuses to write.
class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::filesystem::path, std::string> files;
  // A file of this name and size repeats `pattern` to its end.
  std::filesystem::path hugeName;
  std::uint64_t hugeSize = 0;
  std::string pattern;

  std::uint64_t bytesRead = 0;
  int creates = 0;

  FindResult FindFile(const std::filesystem::path& name) override {
    if (files.contains(name) || name == hugeName) return {FindState::Found, {}};
    return {FindState::NotFound, {}};
  }
  OpenResult<InputFile> OpenRead(const std::filesystem::path& name) override {
    if (name == hugeName) return {std::make_unique<Input>(*this, nullptr, hugeSize), {}};
    const auto found = files.find(name);
    if (found == files.end()) return {nullptr, "No such file or directory"};
    return {std::make_unique<Input>(*this, &found->second, found->second.size()), {}};
  }
  OpenResult<OutputFile> CreateWrite(const std::filesystem::path& /*name*/,
                                     std::uint32_t /*bits*/) override {
    creates += 1;
    return {nullptr, "Read-only file system"};
  }
  std::optional<std::string> CheckWritable(const std::filesystem::path& /*name*/) override {
    return "Read-only file system";
  }
  std::optional<std::string> DeleteFile(const std::filesystem::path& /*name*/) override {
    return "Read-only file system";
  }
  bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) override {
    return a == b;
  }

 private:
  class Input final : public InputFile {
   public:
    Input(MemoryFileSystem& owner, const std::string* bytes, std::uint64_t size)
        : owner_(owner), bytes_(bytes), size_(size) {}
    IoResult Read(char* buffer, std::size_t size) override {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - at_));
      for (std::size_t i = 0; i < n; ++i) {
        buffer[i] = bytes_ ? (*bytes_)[at_ + i] : owner_.pattern[(at_ + i) % owner_.pattern.size()];
      }
      at_ += n;
      owner_.bytesRead += n;
      return {n, std::nullopt};
    }
    std::optional<std::uint64_t> Size() const override { return size_; }

   private:
    MemoryFileSystem& owner_;
    const std::string* bytes_;
    std::uint64_t size_;
    std::uint64_t at_ = 0;
  };
};

}  // namespace vorbel::testing
