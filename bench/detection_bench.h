// What the parts of the detection bench share: the true choices of a file
// and their text, and the tallies of detection's answers.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/preview.h"

namespace vorbel::bench {

using vorbel::DelimiterPair;
using vorbel::SourceEncoding;

struct Truth {
  DelimiterPair field;
  DelimiterPair line;
  int fieldPerLine = 0;  // with no line delimiter
  bool separated = false;
  bool quoted = false;
  SourceEncoding encoding = SourceEncoding::Auto;
};

std::string CodeText(DelimiterPair pair);
std::string EncodingText(SourceEncoding encoding);
// As the command line's options: "-f comma -l lf -s --quoted (utf-16le)".
std::string Describe(const Truth& t);
bool Same(const Truth& a, const Truth& b);
// What went wrong, in a word, for the table of confusions.
std::string Part(const Truth& want, const Truth& got, bool found);
Truth FromDetection(const vorbel::Detection& d);

struct Weighed {
  bool found = false;
  double confidence = 0;
  bool right = false;
};

// How far the confidence can be trusted: proposals by their confidence,
// in bands that put the threshold of sureness on a border. Returns the
// wrong proposals at 0.9 or more.
int PrintBands(const std::vector<Weighed>& weighed);

struct Tally {
  int count = 0;
  int exact = 0;
  std::map<std::string, int> confusions;
  std::map<std::string, std::string> example;          // the first file of each confusion
  std::map<std::string, std::pair<int, int>> byField;  // right, all
  std::vector<double> times;
  std::vector<double> fullSampleTimes;  // files of a whole 64 KiB sample or more
  std::vector<double> previewTimes;     // 100 lines under the file's own choices
  std::vector<Weighed> weighed;
  std::vector<std::string> wrongSure;  // made with | proposed | confidence | file
};

vorbel::Detection TimedDetection(const std::filesystem::path& file, Tally& tally);

// The files of one manifest, under `title`; every proposal goes to
// `proposals`, one a line, for the peers' script.
void RunCorpus(const std::string& title, const std::filesystem::path& manifest, Tally& tally,
               std::ostream& proposals);

}  // namespace vorbel::bench
