/*
 * Gives the tests scratch state that undoes itself, files and icons to work on, and several ways
 * to run the program and capture its result. The guard objects save or create something in the
 * constructor and put it back or remove it in the destructor. Child runs share one path: a pipe is
 * made, a process is forked, the parent closes its copy of the write end, and waitAndCollect reads
 * to the end before reaping the child. InteractiveRun spreads that path over several calls, and
 * runInThisProcess skips the child altogether.
 */
#include "tests/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/driver.h"
#include "common/version.h"
#include "console/console_writer.h"
#include "platform/names/file_system.h"
#include "platform/process/terminal.h"

namespace vardomel::testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& under) {
  std::string pattern = (std::filesystem::path(under) / "vardomel-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so afterwards `pattern` holds the name of the directory
  // it made.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal here instead of throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// The old directory is saved before the change. If the change throws, the destructor does not run
// and the current directory is still the old one.
ChangeDirectory::ChangeDirectory(const std::string& path) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

ChangeDirectory::~ChangeDirectory() { std::filesystem::current_path(previous_); }

LocalZone::LocalZone(const std::string& zone) {
  // Copied before change() overwrites the variable. An unset TZ leaves previous_ empty, which the
  // destructor tells apart from a TZ set to an empty text.
  if (const char* now = std::getenv("TZ")) previous_ = now;
  change(zone);
}

LocalZone::~LocalZone() {
  if (previous_)
    ::setenv("TZ", previous_->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// Leaves previous_ alone, so a test may switch zones repeatedly and still get the first one back.
// tzset makes this process take up the new value.
void LocalZone::change(const std::string& zone) {
  ::setenv("TZ", zone.c_str(), 1);
  ::tzset();
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text) { writeFile(path, Bytes(text.begin(), text.end())); }

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
  Bytes bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

bool fileExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> directoryNames(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
  // directory_iterator gives no particular order; sorting lets a test compare against a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// The size word is 0x02E8 = 744, which is the 766 bytes less the 22 before the image. The
// defective form says 0x02D8 = 728, 16 too few, and differs in that one byte only.
Bytes acceptedIcon(bool defective, std::uint8_t fill, std::uint8_t mask) {
  // A table laid out by hand.
  // clang-format off
  const std::uint8_t head[] = {
      0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x20, 0x20, 0x10, 0x00, 0x00, 0x00,  // directory and entry
      0x04, 0x00,                                                              // bits per pixel
      static_cast<std::uint8_t>(defective ? 0xD8 : 0xE8), 0x02,               // size word
      0x00, 0x00, 0x16, 0x00, 0x00, 0x00,                                      // high word, offset 22
      0x28, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,  // 40, 32, 64
      0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x02, 0x00, 0x00,  // planes, bpp, -, 640
  };
  // clang-format on
  Bytes icon(head, head + sizeof head);
  // Each resize appends up to the end offset of its section: 22 + 40 = 62, then 16 colours of 4
  // bytes to 126, 32 x 32 half-byte pixels to 638, and 32 mask rows of 4 bytes to 766.
  icon.resize(62, 0x00);   // resolutions and colour counts
  icon.resize(126, 0x00);  // colour table (colour 0 black)
  icon.resize(638, fill);  // pixels
  icon.resize(766, mask);  // mask
  return icon;
}

namespace {

// Takes over both arguments: closes `outputFd` and reaps `pid`. The output is drained before the
// wait, because a child blocked on a full pipe would never exit. The read ends only when every
// write end is closed, so callers close theirs first.
RunResult waitAndCollect(pid_t pid, int outputFd) {
  RunResult result;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(outputFd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(outputFd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace

// dup2 gives descriptors 0 and 1 without the close-on-exec flag, so they survive execv while the
// originals close. Standard error is inherited. A child that cannot enter the directory exits with
// 126, one that cannot start the program with 127; _exit keeps it from flushing buffers copied
// from the test.
pid_t startProgram(const std::string& directory, const std::vector<std::string>& arguments, int input, int output) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(input, 0);
    ::dup2(output, 1);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    // These pointers borrow from `arguments`, which outlives the execv call. The list must end in
    // a null pointer.
    std::vector<char*> argv{const_cast<char*>(VARDOMEL_BINARY)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VARDOMEL_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

RunResult runVardomel(const std::string& directory, const std::vector<std::string>& arguments,
                      const std::string& stdinPath) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Opened before the child changes directory, so a relative `stdinPath` counts from the test's
  // current directory, not from `directory`.
  int in = ::open(stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
  pid_t pid = startProgram(directory, arguments, in, pipeFds[1]);
  ::close(in);
  ::close(pipeFds[1]);
  return waitAndCollect(pid, pipeFds[0]);
}

InteractiveRun::InteractiveRun(const std::string& directory, const std::vector<std::string>& arguments,
                               const std::string& typedAhead) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  input_ = in[1];
  output_ = out[0];
  // In the pipe before the program starts, so that its first key test finds
  // it however the two processes are scheduled.
  type(typedAhead);
  pid_ = startProgram(directory, arguments, in[0], out[1]);
  ::close(in[0]);
  ::close(out[1]);
}

// After finish() pid_ is -1 and nothing is killed or reaped twice. The test for a positive pid
// also matters because kill with -1 would signal every process it may reach.
InteractiveRun::~InteractiveRun() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) ::close(input_);
  if (output_ >= 0) ::close(output_);
}

void InteractiveRun::type(const std::string& text) {
  // A partial write counts as a failure. Text typed before the program starts has no reader yet,
  // so it must fit in the pipe's buffer.
  if (!text.empty() && ::write(input_, text.data(), text.size()) != ssize_t(text.size()))
    throw std::runtime_error("write failed");
}

bool InteractiveRun::waitFor(const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The search covers everything seen so far, so text split between two reads is found, and text
  // that arrived during an earlier call matches at once.
  while (seen_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{output_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the loop condition, so the deadline is checked
    // about every 50 ms even when the program is silent.
    if (::poll(&ready, 1, 50) <= 0) continue;
    char chunk[4096];
    ssize_t got = ::read(output_, chunk, sizeof chunk);
    if (got <= 0) break;
    seen_.append(chunk, std::size_t(got));
  }
  return seen_.find(text) != std::string::npos;
}

void InteractiveRun::closeOutput() {
  ::close(output_);
  // Marks the descriptor as gone, so the destructor does not close a number that may since have
  // been reused.
  output_ = -1;
}

RunResult InteractiveRun::finish() {
  ::close(input_);
  input_ = -1;
  // After closeOutput() the descriptor is -1: the read fails at once and the call just waits for
  // the exit.
  RunResult result = waitAndCollect(pid_, output_);
  pid_ = -1;
  output_ = -1;
  // waitFor() has already taken seen_ out of the pipe, so it goes in front of the rest.
  result.output = seen_ + result.output;
  return result;
}

// Standard error goes into the same pipe, so the output holds both streams. A background process
// that keeps the pipe open delays the return.
RunResult runScript(const std::string& script) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    ::close(pipeFds[0]);
    ::setenv("VARDOMEL", VARDOMEL_BINARY, 1);
    ::execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  return waitAndCollect(pid, pipeFds[0]);
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string consoleLine(const std::vector<std::string>& pieces) {
  constexpr std::size_t columns = 80;
  std::string text;
  std::size_t column = 0;
  for (const std::string& piece : pieces) {
    // Pieces of 50 and 40 break, since 90 > 80; 50 and 30 fill the line exactly and do not. An
    // overlong first piece gets no break before it.
    if (column != 0 && column + piece.size() > columns) {
      text += "\r\n";
      column = 0;
    }
    text += piece;
    column += piece.size();
  }
  return text + "\r\n";
}

std::string fatalReport(const std::string& text, const std::string& address) {
  return "\r\n" + text + " in line No line number in module VARDOMEL at address " + address + "\r\n";
}

std::string bannerText() {
  return crlf({
      "",
      "Vardomel Version " + std::string(version) + " - icon catalogue and header repair",
      "Written by the Vardomel project",
      "",
      "",
      "",
      "      Source: the Vardomel repository, README.md",
      "      Manual: README.md, section \"Running it\"",
      "      Issues: the Vardomel issue tracker",
      "",
      "",
  });
}

// The count includes the descriptor the iteration itself holds, so compare two counts rather than
// rely on one.
int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Each level is made relative to the descriptor of the one above, because the full path, 36 x 251
// = 9036 characters, is too long for a single call. Only the deepest descriptor stays open.
IconsOfEveryKind::IconsOfEveryKind(const TempDir& d, int count) {
  const std::string component(250, 'd');
  top_ = d / component;
  pathOption_ = "PATH=";
  int at = ::open(d.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < 36; ++i) {
    if (::mkdirat(at, component.c_str(), 0755) != 0) throw std::runtime_error("mkdirat failed");
    int next = ::openat(at, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    at = next;
    pathOption_ += std::string(component.size(), 'D') + "/";
  }
  pathOption_ += "X";
  auto makeFile = [&](const std::string& name, const Bytes& bytes) {
    int fd = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
      throw std::runtime_error("cannot write " + name);
    ::close(fd);
  };
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    makeFile("x" + n + ".ico", {});
    std::string formed = "xx" + n + ".ico";
    bool made = true;
    switch (i % 6) {
      case 0:
      case 1:
        makeFile(formed, acceptedIcon(i % 6 == 1));
        // The formed name also begins with x, so this icon is listed in its own right. With
        // `count` 12, i = 0, 1, 6 and 7 come here, giving 12 + 4 = 16.
        ++listed_;
        break;
      case 2:
        made = ::mkfifoat(at, formed.c_str(), 0644) == 0;
        break;
      // The link's target is named fifo..., outside the stem X, so it adds no candidate to the
      // listing.
      case 3:
        made = ::mkfifoat(at, ("fifo" + n).c_str(), 0644) == 0 &&
               ::symlinkat(("fifo" + n).c_str(), at, formed.c_str()) == 0;
        break;
      case 4:
        made = ::mkdirat(at, formed.c_str(), 0755) == 0;
        break;
      default:
        break;  // missing
    }
    if (!made) throw std::runtime_error("cannot make " + formed);
  }
  ::close(at);
  listed_ += count;
}

// Must run while the scratch directory still exists, so declare this object after its TempDir. The
// path stands in single quotes and must not contain one.
IconsOfEveryKind::~IconsOfEveryKind() { runScript("rm -rf '" + top_ + "'"); }

bool canUseMountNamespace() {
  // Probed once per process and remembered. A missing unshare command also gives a nonzero status,
  // and so false.
  static const bool usable = runScript("unshare -m --propagation private true").status == 0;
  return usable;
}

RunResult runInThisProcess(platform::FileAccess& access, std::string_view commandLine) {
  RunResult result;
  ConsoleWriter writer([&](std::string_view bytes) { result.output += bytes; });
  int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    // The inner block destroys the keyboard and file system before the descriptor they were
    // working with is closed.
    platform::FileSystem fs(access);
    platform::Keyboard keyboard(input);
    result.status = runVardomel(commandLine, writer, fs, keyboard);
  }
  ::close(input);
  return result;
}

}  // namespace vardomel::testing
