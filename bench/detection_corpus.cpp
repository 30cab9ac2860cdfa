// The corpora of real files: each file of a manifest detected and weighed
// against its true choices.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "detection_bench.h"
#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/preview.h"

namespace vorbel::bench {
namespace {

// The true choices as the manifests write them ("-f comma -l lf -s
// --quoted (utf-16le)", "none" for a table with no single delimiter).
std::optional<Truth> ParseTruth(const std::string& text) {
  // An empty result is a truth of its own: for such a file the right answer is to propose nothing.
  if (text == "none") return std::nullopt;
  Truth t;
  std::istringstream words(text);
  std::string word;
  // Names are tried before numbers, so both "comma" and "58" can be read. A word that is neither
  // gives a default pair.
  const auto code = [](const std::string& w) {
    for (const vorbel::DelimiterWord& known : vorbel::DelimiterWords()) {
      if (known.word == w) return known.pair;
    }
    return vorbel::ReadDelimiterCodes(w).value_or(DelimiterPair{});
  };
  while (words >> word) {
    // The option's value is read into the same variable, so the tests below then look at the value
    // and not at the option. Words that match nothing are ignored.
    if (word == "-f" && words >> word) t.field = code(word);
    if (word == "-l" && words >> word) t.line = code(word);
    if (word == "-n" && words >> word) t.fieldPerLine = std::atoi(word.c_str());
    if (word == "-s") t.separated = true;
    if (word == "--quoted") t.quoted = true;
    const bool bracketed = word.size() > 2 && word.front() == '(' && word.back() == ')';
    // Tries the encodings by number and compares their names with the text inside the brackets,
    // "utf-16le" for "(utf-16le)". An encoding added behind Cp437 would not be found until this
    // bound is raised.
    for (int e = 0; bracketed && e <= static_cast<int>(SourceEncoding::Cp437); ++e) {
      const auto encoding = static_cast<SourceEncoding>(e);
      if (word.substr(1, word.size() - 2) == EncodingText(encoding)) t.encoding = encoding;
    }
  }
  return t;
}

struct CorpusFile {
  std::string name;
  std::string kind;  // delimited, aligned, UTF-16, control codes
  std::optional<Truth> truth;
  vorbel::Detection detection;
  bool right = false;
};

// One manifest: a file per line, name TAB true choices TAB ..., '#' lines
// aside. Derived files are told apart by how they were made.
std::vector<CorpusFile> ReadCorpus(const std::filesystem::path& manifest, Tally& tally) {
  std::vector<CorpusFile> out;
  // A manifest that cannot be opened yields no lines and so an empty corpus.
  std::ifstream in(manifest);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::istringstream split(line);
    for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
    // The name and the true choices are required; the later cells may be missing.
    if (cells.size() < 2) continue;
    CorpusFile file;
    file.name = cells[0];
    file.truth = ParseTruth(cells[1]);
    // The fourth cell tells how a file was derived, and its opening words choose the kind below. A
    // file without a truth is "aligned" whatever this cell says.
    const std::string how = cells.size() > 3 ? cells[3] : "";
    file.kind = !file.truth                        ? "aligned"
                : how.starts_with("UTF-16")        ? "UTF-16"
                : how.starts_with("fields joined") ? "control codes"
                                                   : "delimited";
    // Names are relative to the manifest's folder, not to the working directory.
    file.detection = TimedDetection(manifest.parent_path() / file.name, tally);
    const vorbel::Detection& d = file.detection;
    // With a truth, a proposal must exist and match it; without one, any proposal is wrong.
    file.right = file.truth ? d.found && Same(*file.truth, FromDetection(d)) : !d.found;
    out.push_back(std::move(file));
  }
  return out;
}

std::string Proposed(const vorbel::Detection& d) {
  return d.found ? Describe(FromDetection(d)) : "(nothing: " + d.summary + ")";
}

void PrintCorpus(const std::string& title, const std::vector<CorpusFile>& files,
                 std::ostream& proposals) {
  std::cout << "\n## " << title << "\n\n| files | kind | exact | share |\n|---|---|---|---|\n";
  std::map<std::string, std::pair<int, int>> byKind;
  int right = 0;
  for (const CorpusFile& f : files) {
    byKind[f.kind].first += f.right ? 1 : 0;
    byKind[f.kind].second += 1;
    right += f.right ? 1 : 0;
  }
  for (const auto& [kind, counts] : byKind) {
    // A kind is in the map only once a file has been counted for it, so the divisor is at least 1.
    // The total below has no such guarantee and checks for an empty corpus.
    std::printf("| %d | %s | %d | %.1f %% |\n", counts.second, kind.c_str(), counts.first,
                100.0 * counts.first / counts.second);
  }
  std::printf("| %zu | all | %d | %.1f %% |\n", files.size(), right,
              files.empty() ? 0.0 : 100.0 * right / static_cast<double>(files.size()));
  std::vector<Weighed> weighed;
  for (const CorpusFile& f : files)
    weighed.push_back({f.detection.found, f.detection.confidence, f.right});
  const int wrongSure = PrintBands(weighed);
  std::cout << "\nWrong proposals at 0.9 or more: " << wrongSure << " (target: at most 2)\n";
  std::cout
      << "\nMisses:\n\n| file | kind | true | proposed | confidence |\n|---|---|---|---|---|\n";
  for (const CorpusFile& f : files) {
    // Written before right answers are skipped, so PROPOSALS gets every file while the table of
    // misses gets only the wrong ones. The columns are title, file, proposal, confidence, sureness
    // and verdict, separated by tabs.
    proposals << title << '\t' << f.name << '\t' << Proposed(f.detection) << '\t'
              << f.detection.confidence << '\t' << (f.detection.sure ? "sure" : "unsure") << '\t'
              << (f.right ? "right" : "wrong") << '\n';
    if (f.right) continue;
    // The temporary strings behind c_str() live until the call ends, which is long enough for
    // printf; pointers kept beyond it would dangle.
    std::printf("| %s | %s | %s | %s | %.2f |\n", f.name.c_str(), f.kind.c_str(),
                f.truth ? Describe(*f.truth).c_str() : "no single delimiter",
                Proposed(f.detection).c_str(), f.detection.confidence);
  }
}

}  // namespace

void RunCorpus(const std::string& title, const std::filesystem::path& manifest, Tally& tally,
               std::ostream& proposals) {
  // All files are detected before the first line is printed, so output never falls between two
  // timings.
  PrintCorpus(title, ReadCorpus(manifest, tally), proposals);
}

}  // namespace vorbel::bench
