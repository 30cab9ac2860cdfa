// vorbel-bench-source LAYOUT MIB FILE: writes a generated source of about
// MIB mebibytes (whole lines) in one of the layouts of source_generator.h.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "source_generator.h"

int main(int argc, char** argv) {
  using namespace vorbel::bench;
  // Bad arguments end with 64, file errors with 1.
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LAYOUT MIB FILE\n", argv[0]);
    return 64;
  }
  const Layout* chosen = nullptr;
  for (const Layout& layout : kLayouts) {
    if (LayoutName(layout) == argv[1]) chosen = &layout;
  }
  const double mib = std::atof(argv[2]);
  // atof gives 0 for text that is no number, so this test catches that as well.
  if (!chosen || mib <= 0) {
    std::fprintf(stderr, "%s: bad layout or size\n", argv[0]);
    return 64;
  }
  std::FILE* file = std::fopen(argv[3], "wb");
  if (!file) {
    std::perror(argv[3]);
    return 1;
  }
  const auto total = static_cast<std::size_t>(mib * 1024 * 1024);
  SourceGenerator generator(*chosen);
  std::string chunk;
  std::size_t written = 0;
  bool ok = true;
  while (ok && written < total) {
    chunk.clear();
    // Fill counts what the chunk already holds, which is why it is cleared first. It ends on a
    // whole line, so the file may exceed the size asked for by part of a line.
    generator.Fill(chunk, std::min<std::size_t>(1 << 20, total - written));
    ok = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
    written += chunk.size();
  }
  // Buffered bytes may be written only here, so a full disk can first show in this result.
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
