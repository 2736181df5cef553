/*
 * Holds the fixed texts as views of string literals, which last for the whole run, so
 * printHelpText can write them without copying or owning them. The include is needed for linking
 * too: a const at namespace scope is internal to its file unless an extern declaration comes
 * first.
 */
#include "app/usage_text.h"

namespace vardomel {

// The literals join into one string, so each line carries its own \n. Descriptions start at column
// 15 and examples at column 51, which leaves a description 35 characters and one blank. Exit
// statuses 0, 1 and 3 are typed by hand and must agree with the constants in app/run_end.h.
const std::string_view usageText =
    "Usage: vardomel [KEYWORD=VALUE ...]\n"
    "       vardomel --help | -h | /? | --version\n"
    "\n"
    "Catalogues the icon files (*.ico) of one directory onto 640 x 480,\n"
    "16-colour BMP pages of 8 x 7 icons, and checks each icon for a known\n"
    "header defect. Keywords are found anywhere on the command line, in any\n"
    "letter case; the first of each counts; nothing else is rejected.\n"
    "\n"
    "  keyword      what it does                        example\n"
    "  PATH=DIR/    the icon directory, ending in /     vardomel PATH=icons/\n"
    "  DIR=DIR/     the same; with PATH=, DIR= holds    vardomel DIR=/srv/icons/\n"
    "  BITMAP=NAME  page name: its first 6 characters   vardomel BITMAP=pages\n"
    "  SORT=NO      directory order, not by name        vardomel SORT=NO\n"
    "  REPAIR=YES   repair defective icons in place     vardomel REPAIR=YES\n"
    "  REPAIR=ALL   mend what the images' bytes prove   vardomel REPAIR=ALL\n"
    "  COLOR=NAME   page background (names below)       vardomel COLOR=black\n"
    "  RENDER=ALL   every icon form in its own colours  vardomel RENDER=ALL\n"
    "  DITHER=NO    with RENDER=ALL: nearest colours    vardomel DITHER=NO\n"
    "  INDEX=HTML   an HTML index beside the pages      vardomel INDEX=HTML\n"
    "  CHECK=ALL    every defect, and readers' verdicts vardomel CHECK=ALL\n"
    "\n"
    "Colours: WHITE (default), YELLOW, L-MAGENTA, MAGENTA, RED, L-RED, CYAN,\n"
    "L-CYAN, GREEN, L-GREEN, BLUE, L-BLUE, D-GRAY, L-GRAY, GRAY, BROWN,\n"
    "D-MAGENTA, D-RED, D-CYAN, D-GREEN, D-BLUE, BLACK; any other is white.\n"
    "\n"
    "Pages: VARDOM01.BMP, VARDOM02.BMP, ... (BITMAP= names them) in the\n"
    "current directory, written over where they exist. A key pressed during\n"
    "the run asks whether to stop.\n"
    "\n"
    "Exit status: 0 at the normal end or a stop at the question, 1 after a\n"
    "fatal error report, 3 with CHECK=ALL when an icon has an error; a\n"
    "signal that ends the run ends the program by it.\n"
    "\n"
    "See vardomel(1).\n";

// Ends in its own \n, as printHelpText adds none before it writes readersLine.
const std::string_view licenceLine = "License: MIT; see the LICENSE file or /usr/share/doc/vardomel/copyright\n";

// The Debian release is fixed here, while the rows below it come from icon::readerBuilds(), so the
// two must change together.
const std::string_view readersLine = "CHECK=ALL's reader verdicts are of these builds, as Debian 12 ships them:\n";

}  // namespace vardomel
