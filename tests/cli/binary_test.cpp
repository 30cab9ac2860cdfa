// The built vorbel-cli run as a separate process in a temporary folder:
// exit status, every line on standard error, nothing on standard output,
// and the files it leaves behind.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "temp_folder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vorbel::cli {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

#ifndef _WIN32
// Runs the binary with `folder` as its working folder and `stdinFile` (a
// file, never a terminal) as its standard input.
Result RunBinary(const TempFolder& folder, const std::vector<std::string>& args,
                 const std::filesystem::path& stdinFile) {
  const std::filesystem::path outFile =
      folder.path().parent_path() / (folder.path().filename().string() + ".stdout");
  const std::filesystem::path errFile =
      folder.path().parent_path() / (folder.path().filename().string() + ".stderr");
  std::vector<char*> argv;
  std::string program = VORBEL_CLI_BINARY;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    const auto redirect = [](const std::filesystem::path& file, int flags, int target) {
      const int fd = open(file.c_str(), flags, 0644);
      if (fd < 0 || dup2(fd, target) < 0) _exit(127);
      close(fd);
    };
    redirect(stdinFile, O_RDONLY, STDIN_FILENO);
    redirect(outFile, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
    redirect(errFile, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
    if (chdir(folder.path().c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Result result;
  int waitStatus = 0;
  if (child > 0 && waitpid(child, &waitStatus, 0) == child && WIFEXITED(waitStatus)) {
    result.status = WEXITSTATUS(waitStatus);
  }
  result.out = ReadBytes(outFile);
  result.err = ReadBytes(errFile);
  std::filesystem::remove(outFile);
  std::filesystem::remove(errFile);
  return result;
}
#endif

constexpr char kHint[] = "Try 'vorbel-cli --help' for more information.\n";
constexpr char kSixFields[] = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n";

struct BinaryCase {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> filesBefore;
  std::optional<std::string> typed;  // standard input as a file; /dev/null when absent
  int status;
  std::string err;
  std::map<std::string, std::optional<std::string>> filesAfter;  // nullopt: must not exist
};

const std::vector<BinaryCase>& Cases() {
  static const std::vector<BinaryCase> cases = {
      {"Completed",
       {"in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       0,
       "Fields: 6  Lines: 2\n",
       {{"out.csv", "a,b,c\r\nd,e,f\r\n"}}},
      {"RealTabsLineEndsAndQuotes",
       {"-f", "9", "-l", "LF", "-o", "lf", "in.txt", "out.csv"},
       {{"in.txt", "x\ty\t\n\"q\",z\t\n"}},
       {},
       0,
       "Fields: 3  Lines: 2\n",
       {{"out.csv", "x,y\n\"\"\"q\"\",z\"\n"}}},
      {"ForcedQuotesAndRemovals",
       {"-q", "-c", "2", "-r", "-1", "--fields-per-line=3", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       0,
       "Fields: 2  Lines: 1\n",
       {{"out.csv", "\"a\",\"c\"\r\n"}}},
      {"EveryFieldALine",
       {"-n", "-2147483648", "-o", "10", "in.txt", "out.csv"},
       {{"in.txt", "a\r\nb\r\n"}},
       {},
       0,
       "Fields: 2  Lines: 2\n",
       {{"out.csv", "a\nb\n"}}},
      {"Quiet", {"--quiet", "in.txt", "out.csv"}, {{"in.txt", kSixFields}}, {}, 0, "", {}},
      {"NamesBeginningWithADash",
       {"-n", "6", "--", "-in.txt", "-out.csv"},
       {{"-in.txt", kSixFields}},
       {},
       0,
       "Fields: 6  Lines: 1\n",
       {{"-out.csv", "a,b,c,d,e,f\r\n"}}},
      {"EmptySource",
       {"in.txt", "out.csv"},
       {{"in.txt", ""}},
       {},
       0,
       "Fields: 0  Lines: 0\n",
       {{"out.csv", ""}}},
      {"StoppedByMissingFieldDelimiter",
       {"in.txt", "out.csv"},
       {{"in.txt", std::string(40000, 'a')}},
       {},
       1,
       "vorbel-cli: Missing field delimiter.\nFields: 0  Lines: 0\n",
       {{"out.csv", ""}}},
      {"StoppedQuietly",
       {"--quiet", "in.txt", "out.csv"},
       {{"in.txt", std::string(40000, 'a')}},
       {},
       1,
       "vorbel-cli: Missing field delimiter.\n",
       {}},
      {"MissingSource",
       {"in.txt", "out.csv"},
       {},
       {},
       2,
       "vorbel-cli: The file in.txt does not exist.\n",
       {{"out.csv", std::nullopt}}},
      {"BlankSourceName",
       {" ", "out.csv"},
       {},
       {},
       2,
       "vorbel-cli: The file   does not exist.\n",
       {{"out.csv", std::nullopt}}},
      {"EmptySourceName", {"", ""}, {}, {}, 2, "vorbel-cli: No source file selected.\n", {}},
      {"EmptyDestinationName",
       {"in.txt", ""},
       {{"in.txt", kSixFields}},
       {},
       2,
       "vorbel-cli: No destination file selected.\n",
       {}},
      {"ConflictingDelimiters",
       {"-f", "cr", "-l", "CR", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       2,
       "vorbel-cli: Input field and line delimiter must be different. \n",
       {{"out.csv", std::nullopt}}},
      {"RefusedColumnText",
       {"-c", "1,,3", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       2,
       "vorbel-cli: Invalid column number ()\n",
       {{"out.csv", ""}}},
      {"RefusedLineText",
       {"-r", " F1 =x", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       2,
       "vorbel-cli: Invalid field filter operator (F1 =x)\n",
       {{"out.csv", ""}}},
      {"ExistingDestinationKept",
       {"in.txt", "out.csv"},
       {{"in.txt", kSixFields}, {"out.csv", "old"}},
       {},
       2,
       "vorbel-cli: Replace existing file out.csv? No, the file was kept; --yes replaces it.\n",
       {{"out.csv", "old"}}},
      {"PipedYesIsNoAnswer",
       {"in.txt", "out.csv"},
       {{"in.txt", kSixFields}, {"out.csv", "old"}},
       "y\n",
       2,
       "vorbel-cli: Replace existing file out.csv? No, the file was kept; --yes replaces it.\n",
       {{"out.csv", "old"}}},
      {"ExistingDestinationReplaced",
       {"-y", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}, {"out.csv", "old"}},
       {},
       0,
       "Fields: 6  Lines: 2\n",
       {{"out.csv", "a,b,c\r\nd,e,f\r\n"}}},
      {"SameFile",
       {"-y", "in.txt", "./in.txt"},
       {{"in.txt", kSixFields}},
       {},
       2,
       "vorbel-cli: Source and destination must be different files.\n",
       {{"in.txt", kSixFields}}},
      {"UnknownOption",
       {"--bogus", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       64,
       std::string("vorbel-cli: unknown option --bogus\n") + kHint,
       {{"out.csv", std::nullopt}}},
      {"BadDelimiterCode",
       {"-f", "256", "in.txt", "out.csv"},
       {},
       {},
       64,
       std::string("vorbel-cli: invalid field delimiter: 256\n") + kHint,
       {}},
      {"BadFieldsPerLine",
       {"-n", "3.5", "in.txt", "out.csv"},
       {},
       {},
       64,
       std::string("vorbel-cli: invalid fields per line: 3.5 (a whole number from -2147483648 "
                   "to 2147483647)\n") +
           kHint,
       {}},
      {"MissingDestination",
       {"in.txt"},
       {},
       {},
       64,
       std::string("vorbel-cli: missing DESTINATION\n") + kHint,
       {}},
      {"ExtraFile",
       {"in.txt", "out.csv", "more.csv"},
       {},
       {},
       64,
       std::string("vorbel-cli: unexpected argument more.csv (only SOURCE and DESTINATION are "
                   "taken)\n") +
           kHint,
       {}},
  };
  return cases;
}

void PrintTo(const BinaryCase& c, std::ostream* os) { *os << c.name; }

class Binary : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(Binary, Runs) {
#ifdef _WIN32
  GTEST_SKIP() << "the process runner is POSIX only";
#else
  const BinaryCase& c = GetParam();
  TempFolder folder;
  for (const auto& [name, bytes] : c.filesBefore) WriteBytes(folder / name, bytes);
  std::filesystem::path stdinFile = "/dev/null";
  if (c.typed) {
    stdinFile = folder.path().parent_path() / (folder.path().filename().string() + ".stdin");
    WriteBytes(stdinFile, *c.typed);
  }
  const Result result = RunBinary(folder, c.args, stdinFile);
  if (c.typed) std::filesystem::remove(stdinFile);

  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out, "");
  for (const auto& [name, bytes] : c.filesAfter) {
    if (bytes) {
      EXPECT_EQ(ReadBytes(folder / name), *bytes) << name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    }
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, Binary, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BinaryCase>& param) {
                           return param.param.name;
                         });

TEST(BinaryOutput, OnlyHelpAndVersionWriteToStandardOutput) {
#ifdef _WIN32
  GTEST_SKIP() << "the process runner is POSIX only";
#else
  TempFolder folder;
  const Result version = RunBinary(folder, {"--version"}, "/dev/null");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vorbel-cli 1.0.4\n");
  EXPECT_EQ(version.err, "");

  const Result help = RunBinary(folder, {"--help"}, "/dev/null");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: vorbel-cli [OPTIONS] SOURCE DESTINATION\n"), std::string::npos);
  EXPECT_EQ(help.err, "");
#endif
}

}  // namespace
}  // namespace vorbel::cli
