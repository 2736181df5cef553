// Helpers shared by the tests: scratch directories, files, icons and runs of
// the real program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vardomel::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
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

// The fatal error report for `text` at the failing step `address` ("0003:0030").
std::string fatalReport(const std::string& text, const std::string& address);

// Whether the tests may use a private mount namespace (root, unshare).
bool canUseMountNamespace();

}  // namespace vardomel::testing
