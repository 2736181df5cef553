#include "index/index_document.h"

#include <algorithm>

#include "index/html_text.h"
#include "page/page_format.h"

namespace vardomel {
namespace {

constexpr std::size_t pieceSize = std::size_t{64} * 1024;

// Only the script of this document runs (by its hash), images come from
// files, and nothing else is fetched, framed or sent anywhere.
constexpr std::string_view securityPolicyStart =
    "default-src 'none'; img-src 'self' file:; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
    "script-src '";

constexpr std::string_view style = R"(body{font-family:sans-serif;margin:1em 2em;color:#111}
.sheet{position:relative;width:640px;height:480px}
.sheet img{display:block;image-rendering:pixelated;outline:1px solid #999}
.mark{position:absolute;outline:3px solid #e00;pointer-events:none}
figure{margin:1em 0}
table{border-collapse:collapse}
th,td{border:1px solid #bbb;padding:2px 6px;text-align:left;vertical-align:top}
td.number{text-align:right}
td.name{white-space:pre-wrap;word-break:break-all}
tbody th{background:#eee}
)";

// Said once, above the pages, when the way to the icons' folder could not
// be had: a link made without it might lead to another folder.
constexpr std::string_view unlinkedSentence =
    "<p id=\"unlinked\">The icons' folder could not be linked from this index, since the system could not resolve "
    "its path (too long, gone or not searchable): the names below are not links.</p>\n";

std::string number(std::int64_t value) { return std::to_string(value); }

// Sizes with thousands separators, as the listing writes them.
std::string withThousands(std::int64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string_view findingText(IconFinding finding) {
  switch (finding) {
    case IconFinding::sound:
      return "sound";
    case IconFinding::defective:
      return "defective";
    case IconFinding::repaired:
      return "repaired";
    case IconFinding::notRepairable:
      return "not repairable";
    case IconFinding::notRead:
      return "not read";
  }
  return "not read";
}

class Document {
 public:
  explicit Document(const std::function<void(std::string_view)>& out) : out_(out) { text_.reserve(pieceSize + 4096); }
  Document& operator<<(std::string_view piece) {
    text_ += piece;
    if (text_.size() >= pieceSize) flush();
    return *this;
  }
  void flush() {
    if (!text_.empty()) out_(text_);
    text_.clear();
  }

 private:
  const std::function<void(std::string_view)>& out_;
  std::string text_;
};

std::string areaId(std::size_t icon) { return "area" + number(static_cast<std::int64_t>(icon)); }

void writePages(const IndexContent& content, Document& doc) {
  doc << "<h2>Pages</h2>\n";
  std::size_t next = 0;  // icons come in page order
  for (const IndexedPage& page : content.pages) {
    std::string n = number(page.number);
    std::string src = html::escaped(html::percentEncoded(page.fileName));
    doc << "<figure id=\"page" << n << "\"><div class=\"sheet\"><img src=\"" << src << "\" width=\""
        << number(page::width) << "\" height=\"" << number(page::height) << "\" alt=\"Page " << n << "\" usemap=\"#map"
        << n << "\"><div class=\"mark\" hidden></div></div>\n<map name=\"map" << n << "\">\n";
    while (next < content.icons.size() && content.icons[next].page == page.number) {
      const IndexedIcon& icon = content.icons[next];
      std::string name = html::escaped(icon.realName);
      const CellArea& a = icon.area;
      doc << "<area id=\"" << areaId(next) << "\" shape=\"rect\" coords=\"" << number(a.left) << "," << number(a.top)
          << "," << number(a.right) << "," << number(a.bottom) << "\"";
      // An area without a link is no target, and so has no alternative text.
      if (icon.link)
        doc << " href=\"" << html::escaped(html::percentEncoded(*icon.link)) << "\" title=\"" << name << "\" alt=\""
            << name << "\">\n";
      else
        doc << " title=\"" << name << "\">\n";
      ++next;
    }
    doc << "</map><figcaption>Page " << n << ": " << html::escaped(page.fileName) << "</figcaption></figure>\n";
  }
}

void writeRow(const IndexContent& content, std::size_t i, Document& doc) {
  const IndexedIcon& icon = content.icons[i];
  bool drawn = icon.page > 0;
  doc << "<tr";
  if (drawn) doc << " data-area=\"" << areaId(i) << "\"";
  doc << "><td class=\"number\">" << (drawn ? number(icon.page) : "-") << "</td><td class=\"number\">"
      << (drawn ? number(icon.row) : "-") << "</td><td class=\"number\">" << (drawn ? number(icon.column) : "-")
      << "</td><td class=\"name\">" << html::escaped(icon.shortName) << "</td><td class=\"name\">";
  if (icon.link)
    doc << "<a href=\"" << html::escaped(html::percentEncoded(*icon.link)) << "\">" << html::escaped(icon.realName)
        << "</a>";
  else
    doc << html::escaped(icon.realName);
  doc << "</td><td class=\"number\">" << (icon.found ? withThousands(icon.size) : "-") << "</td><td>"
      << (icon.found ? html::escaped(icon.modified) : "-") << "</td><td>" << findingText(icon.finding)
      << "</td></tr>\n";
}

void writeTable(const IndexContent& content, Document& doc) {
  doc << "<h2>Icons</h2>\n<table id=\"icons\">\n<thead><tr><th>Page</th><th>Row</th><th>Column</th>"
         "<th>Short name</th><th>Real name</th><th>Size</th><th>Modified</th><th>Check</th></tr></thead>\n";
  std::size_t i = 0;
  for (const IndexedPage& page : content.pages) {
    if (i >= content.icons.size() || content.icons[i].page != page.number) continue;
    doc << "<tbody><tr><th colspan=\"8\">Page " << number(page.number) << ": " << html::escaped(page.fileName)
        << "</th></tr>\n";
    for (; i < content.icons.size() && content.icons[i].page == page.number; ++i) writeRow(content, i, doc);
    doc << "</tbody>\n";
  }
  if (i < content.icons.size()) {
    doc << "<tbody><tr><th colspan=\"8\">Not drawn: the run was stopped</th></tr>\n";
    for (; i < content.icons.size(); ++i) writeRow(content, i, doc);
    doc << "</tbody>\n";
  }
  doc << "</table>\n";
}

}  // namespace

// Shows only the rows whose short or real name holds the typed text (in any
// letter case), hides the page headings left without rows, and marks on each
// page image the first cell still shown. It reads names only from the
// document's text, never from its own source.
const std::string_view indexScript = R"(
(function () {
  var filter = document.getElementById('filter');
  function apply() {
    var text = filter.value.toLowerCase();
    var marks = document.querySelectorAll('.mark');
    for (var m = 0; m < marks.length; m++) marks[m].hidden = true;
    var bodies = document.querySelectorAll('#icons tbody');
    for (var b = 0; b < bodies.length; b++) {
      var rows = bodies[b].rows;
      var shown = 0;
      for (var r = 1; r < rows.length; r++) {
        var row = rows[r];
        var names = (row.cells[3].textContent + '\n' + row.cells[4].textContent).toLowerCase();
        var match = names.indexOf(text) >= 0;
        row.hidden = !match;
        if (!match) continue;
        shown++;
        var area = text && row.dataset.area ? document.getElementById(row.dataset.area) : null;
        if (!area) continue;
        var mark = area.parentNode.previousElementSibling.querySelector('.mark');
        if (!mark.hidden) continue;
        var c = area.coords.split(',');
        mark.style.left = c[0] + 'px';
        mark.style.top = c[1] + 'px';
        mark.style.width = (c[2] - c[0]) + 'px';
        mark.style.height = (c[3] - c[1]) + 'px';
        mark.hidden = false;
      }
      bodies[b].hidden = shown === 0;
    }
  }
  filter.addEventListener('input', apply);
  filter.disabled = false;
})();
)";

const std::string_view indexScriptHash = "sha256-By2yBFkfWk+lqFayvs/9AOkxO6R0S4dF3A3ZxeSHjgM=";

std::string indexFileName(std::string_view pageBaseName) { return std::string(pageBaseName) + ".HTM"; }

void writeIndexDocument(const IndexContent& content, const std::function<void(std::string_view)>& out) {
  Document doc(out);
  std::string base = html::escaped(content.pageBaseName);
  doc << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"" << securityPolicyStart << indexScriptHash
      << "'\">\n<title>Vardomel catalogue " << base << "</title>\n<style>\n"
      << style << "</style>\n</head>\n<body>\n<h1>Vardomel catalogue " << base << "</h1>\n<p id=\"counts\">"
      << number(content.counters.processed) << " Icons processed. " << number(content.counters.defective)
      << " Icons Defective. " << number(content.counters.repaired) << " Icons Repaired.</p>\n";
  if (std::any_of(content.icons.begin(), content.icons.end(), [](const IndexedIcon& icon) { return !icon.link; }))
    doc << unlinkedSentence;
  doc << "<p><label for=\"filter\">Find an icon by name:</label> <input id=\"filter\" type=\"search\" "
         "autocomplete=\"off\" disabled></p>\n";
  writePages(content, doc);
  writeTable(content, doc);
  doc << "<script>" << indexScript << "</script>\n</body>\n</html>\n";
  doc.flush();
}

}  // namespace vardomel
