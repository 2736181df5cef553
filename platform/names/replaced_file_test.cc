/*
 * Runs replaceWholeFile in a fresh temporary directory and then looks at two things: the text
 * under the final name and the exact list of names in the directory. The first tests cover
 * successful replacement, the later ones a refused target and host calls made to fail, where the
 * old content must survive.
 */
#include "platform/names/replaced_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/names/file_system.h"
#include "tests/failing_file_access.h"
#include "tests/test_support.h"

namespace vardomel::platform {
namespace {

namespace t = vardomel::testing;
using Call = t::FailingFileAccess::Call;

// The lambda keeps only a view, so the text must outlive it, as the string literals passed here
// do. "first" goes out as "fi" and "rst".
auto text(std::string_view whole) {
  return [whole](const TextSink& out) {
    // In two pieces, as a long document comes.
    out(whole.substr(0, whole.size() / 2));
    out(whole.substr(whole.size() / 2));
  };
}

TEST(ReplacedFile, IsWrittenWholeAndRenamedIntoPlace) {
  t::TempDir d;
  t::ChangeDirectory here(d.path());
  FileSystem fs;
  replaceWholeFile(fs, "VARDOM.HTM", text("first"), FailSegment::pageFile);
  EXPECT_EQ(t::readText(d / "VARDOM.HTM"), "first");
  // A longer old file is replaced, never left with its tail.
  t::writeText(d / "VARDOM.HTM", "an old and much longer index");
  replaceWholeFile(fs, "VARDOM.HTM", text("second"), FailSegment::pageFile);
  EXPECT_EQ(t::readText(d / "VARDOM.HTM"), "second");
  // The exact listing also shows that no temporary file stayed behind.
  EXPECT_EQ(t::directoryNames(d.path()), (std::vector<std::string>{"VARDOM.HTM"}));
}

TEST(ReplacedFile, AnOldFileInOtherLettersKeepsItsName) {
  t::TempDir d;
  t::writeText(d / "vardom.htm", "old");
  t::ChangeDirectory here(d.path());
  FileSystem fs;
  // The capitals asked for resolve to the existing vardom.htm, so the rename goes over that name
  // and no second file appears.
  replaceWholeFile(fs, "VARDOM.HTM", text("new"), FailSegment::pageFile);
  EXPECT_EQ(t::directoryNames(d.path()), (std::vector<std::string>{"vardom.htm"}));
  EXPECT_EQ(t::readText(d / "vardom.htm"), "new");
}

TEST(ReplacedFile, ATakenTemporaryNameIsPassedOver) {
  // Neither a file nor a dangling link under the first temporary name is
  // touched or followed.
  t::TempDir d;
  t::writeText(d / "VARDOM.HTM~1.$$$", "someone's");
  ASSERT_EQ(::symlink("elsewhere", (d / "VARDOM.HTM~2.$$$").c_str()), 0);
  t::ChangeDirectory here(d.path());
  FileSystem fs;
  // Numbers 1 and 2 are taken, so the text goes through VARDOM.HTM~3.$$$, which the rename takes
  // out of the listing checked below.
  replaceWholeFile(fs, "VARDOM.HTM", text("index"), FailSegment::pageFile);
  EXPECT_EQ(t::readText(d / "VARDOM.HTM"), "index");
  EXPECT_EQ(t::readText(d / "VARDOM.HTM~1.$$$"), "someone's");
  // Creating through the dangling link would have made this file.
  EXPECT_FALSE(t::fileExists(d / "elsewhere"));
  EXPECT_EQ(t::directoryNames(d.path()),
            (std::vector<std::string>{"VARDOM.HTM", "VARDOM.HTM~1.$$$", "VARDOM.HTM~2.$$$"}));
}

TEST(ReplacedFile, OnlyARegularFileIsReplaced) {
  // A link (to a file or to nothing), a directory and a pipe under the name:
  // "Path/File access error" at the open, nothing written, nothing followed.
  for (const std::string kind : {"link", "dangling", "directory", "pipe"}) {
    SCOPED_TRACE(kind);
    t::TempDir d;
    t::writeText(d / "target", "kept");
    std::string name = d / "VARDOM.HTM";
    int made = kind == "link"        ? ::symlink("target", name.c_str())
               : kind == "dangling"  ? ::symlink("nothing", name.c_str())
               : kind == "directory" ? ::mkdir(name.c_str(), 0755)
                                     : ::mkfifo(name.c_str(), 0644);
    ASSERT_EQ(made, 0);
    t::ChangeDirectory here(d.path());
    FileSystem fs;
    try {
      replaceWholeFile(fs, "VARDOM.HTM", text("index"), FailSegment::pageFile);
      ADD_FAILURE() << "replaced";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.text, errortext::accessError);
      EXPECT_EQ(error.segment, FailSegment::pageFile);
      EXPECT_EQ(error.step, FailStep::open);
    }
    // A write through the first link would show in target, one through the dangling link as a new
    // file called nothing.
    EXPECT_EQ(t::readText(d / "target"), "kept");
    EXPECT_FALSE(t::fileExists(d / "nothing"));
    EXPECT_EQ(t::directoryNames(d.path()), (std::vector<std::string>{"VARDOM.HTM", "target"}));
  }
}

TEST(ReplacedFile, AFailureLeavesTheOldFileAndNoTemporaryOne) {
  struct Case {
    Call call;
    int errorNumber;
    std::string text;
    FailStep step;
  };
  // In the order a run reaches them: creation fails in the constructor, the other three in
  // putInPlace, since the three bytes of "new" stay gathered until then. A failed rename is
  // reported as the create step.
  const Case cases[] = {
      {Call::createExclusive, EACCES, errortext::permissionDenied, FailStep::create},
      {Call::writeAt, ENOSPC, errortext::diskFull, FailStep::write},
      {Call::close, EIO, errortext::ioError, FailStep::close},
      {Call::rename, EROFS, errortext::permissionDenied, FailStep::create},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    t::TempDir d;
    t::writeText(d / "VARDOM.HTM", "old");
    t::ChangeDirectory here(d.path());
    t::FailingFileAccess access(c.call, "VARDOM.HTM", c.errorNumber);
    FileSystem fs(access);
    try {
      replaceWholeFile(fs, "VARDOM.HTM", text("new"), FailSegment::pageFile);
      ADD_FAILURE() << "no failure";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.text, c.text);
      EXPECT_EQ(error.segment, FailSegment::pageFile);
      EXPECT_EQ(error.step, c.step);
    }
    // Shows that the planted error was reached, so the exception did not come from some earlier
    // step.
    EXPECT_TRUE(access.failed());
    EXPECT_EQ(t::readText(d / "VARDOM.HTM"), "old");
    // Where a temporary file had been made, the destructor removed it as the exception left
    // replaceWholeFile.
    EXPECT_EQ(t::directoryNames(d.path()), (std::vector<std::string>{"VARDOM.HTM"}));
  }
}

}  // namespace
}  // namespace vardomel::platform
