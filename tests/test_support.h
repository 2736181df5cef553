// Helpers shared by the tests: scratch directories, files, icons and runs of
// the real program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardomel::platform {
class FileAccess;
}

namespace vardomel::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::string& under);  // in the directory `under` instead
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes the current directory `path` for the life of the object.
class ChangeDirectory {
 public:
  explicit ChangeDirectory(const std::string& path);
  ~ChangeDirectory();

 private:
  std::string previous_;
};

// Makes `zone` (a TZ text) the local time zone for the life of the object,
// for this process and the programs it starts.
class LocalZone {
 public:
  explicit LocalZone(const std::string& zone);
  ~LocalZone();
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;
  void change(const std::string& zone);

 private:
  std::optional<std::string> previous_;
};

void writeFile(const std::string& path, const Bytes& bytes);
void writeText(const std::string& path, const std::string& text);
Bytes readFile(const std::string& path);
std::string readText(const std::string& path);
bool fileExists(const std::string& path);                          // in any form, dangling links too
std::vector<std::string> directoryNames(const std::string& path);  // sorted

// A 766-byte icon of the accepted form; `fill` gives pixel bytes, the mask is
// all clear unless `mask` is set.
Bytes acceptedIcon(bool defective = false, std::uint8_t fill = 0x12, std::uint8_t mask = 0x00);

struct RunResult {
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;
  std::string output;  // standard output, byte for byte
};

// Starts the program in `directory` with `input` and `output` as its
// standard input and output; the caller's other descriptors must be
// close-on-exec, so that the child holds no end of the test's pipes.
pid_t startProgram(const std::string& directory, const std::vector<std::string>& arguments, int input, int output);

// Runs the program in `directory` with the given arguments. Standard input is
// the file `stdinPath` (default /dev/null).
RunResult runVardomel(const std::string& directory, const std::vector<std::string>& arguments,
                      const std::string& stdinPath = "/dev/null");

// A run whose standard input the test writes while it watches standard
// output: a way to change the disk while the program waits at its question.
class InteractiveRun {
 public:
  InteractiveRun(const std::string& directory, const std::vector<std::string>& arguments,
                 const std::string& typedAhead);
  ~InteractiveRun();
  bool waitFor(const std::string& text);  // in standard output, within ten seconds
  void type(const std::string& text);
  void closeOutput();  // the reader of standard output goes away, as `| head` does
  pid_t pid() const { return pid_; }
  RunResult finish();  // closes standard input, waits for the end

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string seen_;
};

// Runs a shell script as the test's own tool (mounts, namespaces);
// $VARDOMEL names the program. Gives the script's exit status and output.
RunResult runScript(const std::string& script);

// The banner's eleven lines, as the program prints them.
std::string bannerText();

std::string crlf(const std::vector<std::string>& lines);  // each line ended by CR LF

// One line printed from `pieces` as the console breaks it: a piece that does
// not fit into what is left of the 80 columns starts a line of its own. For
// lines that hold a path the test did not choose, such as the scratch
// directory's, whose length depends on TMPDIR.
std::string consoleLine(const std::vector<std::string>& pieces);

// The fatal error report for `text` at the failing step `address` ("0003:0030").
std::string fatalReport(const std::string& text, const std::string& address);

// The descriptors this process has open now.
int openDescriptors();

// Icons of every kind a listing can lead to, in a folder of `d` reached
// through a path past twice PATH_MAX (36 directories of 250 characters), so
// that it is opened in three pieces: `count`
// empty icons X0.ICO ... listed under the stem X, whose formed names XX0.ICO
// ... are in turn sound and defective icons, FIFOs, links to FIFOs,
// directories and missing; the sound and defective ones are listed too, with
// missing formed names. Removed at the end, deeper than std::filesystem goes.
class IconsOfEveryKind {
 public:
  IconsOfEveryKind(const TempDir& d, int count);
  ~IconsOfEveryKind();
  IconsOfEveryKind(const IconsOfEveryKind&) = delete;
  IconsOfEveryKind& operator=(const IconsOfEveryKind&) = delete;
  const std::string& pathOption() const { return pathOption_; }  // PATH=...X
  int listed() const { return listed_; }

 private:
  std::string top_;
  std::string pathOption_;
  int listed_ = 0;
};

// A whole run in this process through `access`, its standard input at its
// end: its exit status and its console, byte for byte.
RunResult runInThisProcess(platform::FileAccess& access, std::string_view commandLine);

// Whether the tests may use a private mount namespace (root, unshare).
bool canUseMountNamespace();

}  // namespace vardomel::testing
