/*
 * Writes the catalogue's index as one self-contained HTML page: the page pictures with a link laid
 * over each icon, a table with a row per icon, and a script that filters both by name. Text flows
 * through a small buffer to the caller's function, so the whole document is never held at once.
 * The pages and the table each walk the icons once, in step with the page list, which needs the
 * icons in page order with undrawn ones last. Markup, style and script are tied together by ids,
 * class names and column positions, so a change in one has to be followed in the others.
 */
#include "index/index_document.h"

#include <algorithm>

#include "common/text.h"
#include "icon/icon_layout.h"
#include "index/html_text.h"
#include "page/page_format.h"

namespace vardomel {
namespace {

// The size from which Document passes its text on; a threshold, not a limit on one piece.
constexpr std::size_t pieceSize = std::size_t{64} * 1024;

// Only the script of this document runs (by its hash), images come from
// files, and nothing else is fetched, framed or sent anywhere.
constexpr std::string_view securityPolicyStart =
    "default-src 'none'; img-src 'self' file:; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
    "script-src '";

// The nth-child rules name columns by position and have to follow writeRow: 2 to 4 are page, row
// and column, 7 the size, 9 the check, 10 how it was drawn. .sheet is positioned so that the
// cells' percentages are shares of the picture; the caption stands outside it, or it would add to
// the height they are measured against. The classes "hit" and "here" are set by the script alone.
constexpr std::string_view style =
    R"(body{font:16px/1.4 sans-serif;margin:0 auto;padding:0 1em 2em;max-width:76em;color:#111;background:#fff}
a{color:#0645ad;display:inline-block;min-width:24px;min-height:24px;line-height:24px}
tr:focus,tr.here{background:#ffc}
.skip{margin:.5em 0}
.skip a{margin-right:1em}
#find input{font:inherit;margin:.4em 0;width:100%;max-width:28em;min-height:32px;box-sizing:border-box}
#count{font-weight:bold;margin:.3em 0}
#results{list-style:none;padding:0;margin:0}
#results li{display:flex;align-items:center;gap:.6em;margin:.2em 0}
.pagelist{padding-left:1.5em}
.sheet{position:relative;max-width:640px}
.sheet img{display:block;width:100%;height:auto;image-rendering:pixelated;outline:1px solid #999}
a.cell{position:absolute;display:block;min-width:0;min-height:0}
a.cell.hit{outline:3px solid #e00;box-shadow:inset 0 0 0 2px #fff,inset 0 0 0 4px #000}
:focus-visible,.here,a.cell:target,a.cell.here,a.cell:focus-visible{outline:3px solid #000;outline-offset:0;box-shadow:0 0 0 6px #fff}
a.pic{display:block;width:32px;height:32px}
a.pic img{display:block;width:32px;height:32px;object-fit:none;image-rendering:pixelated}
figure{margin:1em 0}
table{border-collapse:collapse}
th,td{border:1px solid #bbb;padding:2px 6px;text-align:left;vertical-align:top}
td.number{text-align:right}
td.name{white-space:pre-wrap;overflow-wrap:anywhere}
tbody th{background:#eee}
tr:target{background:#ffc}
ul.found{margin:0;padding-left:1em}
@media (max-width:40em){
body{padding:0 .5em 2em}
table,tbody,tr,td,th{display:block}
thead{position:absolute;left:-10000px}
tr{border:1px solid #bbb;margin:.5em 0;padding:2px}
td,th{border:0;padding:1px 4px}
td.number{text-align:left}
td:nth-child(2)::before{content:"Page "}
td:nth-child(3)::before{content:"Row "}
td:nth-child(4)::before{content:"Column "}
td:nth-child(7)::before{content:"Size "}
td:nth-child(9)::before{content:"Check: "}
td:nth-child(10)::before{content:"Drawn: "}
}
@media print{
@page{size:A4;margin:12mm}
body{max-width:none;padding:0;font-size:9pt;line-height:1.25}
.skip,#find,.pagelist{display:none}
h1{font-size:14pt;margin:0 0 2mm}
h2{font-size:11pt;margin:2mm 0}
p{margin:0 0 2mm}
a{min-width:0;min-height:0;line-height:inherit;color:inherit;text-decoration:none}
figure{margin:0 0 3mm;break-inside:avoid}
figure:nth-of-type(2n){break-after:page}
.sheet{width:140mm}
table{font-size:8pt;width:100%}
th,td{padding:0 2pt}
tr{break-inside:avoid}
}
)";

// Said once, above the pages, when the way to the icons' folder could not
// be had: a link made without it might lead to another folder.
constexpr std::string_view unlinkedSentence =
    "<p id=\"unlinked\">The icons' folder could not be linked from this index, since the system could not resolve "
    "its path (too long, gone or not searchable): the names below are not links.</p>\n";

std::string number(std::int64_t value) { return std::to_string(value); }

// The texts are literals, so the views returned stay valid for the whole run.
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

// Gathers small pieces and passes them on together. It holds the output function by reference, so
// that function has to outlive it. Nothing is flushed on destruction: whoever writes the document
// has to end with flush(), or the last piece is lost.
class Document {
 public:
  // The room beyond the threshold lets a short piece cross it without a new allocation.
  explicit Document(const std::function<void(std::string_view)>& out) : out_(out) { text_.reserve(pieceSize + 4096); }
  Document& operator<<(std::string_view piece) {
    text_ += piece;
    // Tested after the append, so a piece is never split: one longer than the threshold goes out
    // whole, together with what was waiting before it.
    if (text_.size() >= pieceSize) flush();
    return *this;
  }
  void flush() {
    // An empty buffer makes no call, so flushing twice does no harm.
    if (!text_.empty()) out_(text_);
    text_.clear();
  }

 private:
  const std::function<void(std::string_view)>& out_;
  std::string text_;
};

// "classic" and "undecoded" both mean the classic drawing; the second adds that RENDER=ALL was
// asked for and could not decode the icon.
std::string_view drawingText(IconDrawing drawing) {
  switch (drawing) {
    case IconDrawing::classic:
      return "the classic way";
    case IconDrawing::undecoded:
      return "the classic way (no rule decodes it)";
    case IconDrawing::shown:
      return "drawn";
    case IconDrawing::pageColourOnly:
      return "in the page colour only (invisible on this page)";
    case IconDrawing::notDrawn:
      return "not drawn";
  }
  return "not drawn";
}

// A length of the page picture as a share of it, for a place that scales
// with the picture: "12.1875" for 78 of 640.
std::string percentOf(std::int32_t part, std::int32_t whole) {
  constexpr std::int64_t places = 10000;  // four decimals, below a screen pixel
  // Rounds half up in whole numbers, by adding half the divisor before dividing. For 78 of 640:
  // (156000000 + 640) / 1280 = 121875, which splits into 12 and 1875. 64 bits are needed, since
  // the product passes 32 bits once part exceeds 1073. `whole` must be above zero and `part` not
  // negative.
  std::int64_t scaled = (std::int64_t{part} * 100 * places * 2 + whole) / (std::int64_t{whole} * 2);
  std::string text = number(scaled / places);
  std::int64_t fraction = scaled % places;
  if (fraction == 0) return text;
  // Adding 10000 and cutting the leading 1 keeps zeros at the front: a fraction of 625 becomes
  // "10625", then "0625". The loop after it needs no check for an empty string, because a fraction
  // of zero has returned already and some other digit stops it.
  std::string digits = std::to_string(places + fraction).substr(1);
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

// A real name breaks where a person would break it: where browsers do
// already (spaces, hyphens), and after these, which they do not; the style
// breaks anywhere only a name that cannot fit else.
constexpr std::string_view breakAfter = "._";

// Escaped text with a break opportunity after each of those characters;
// none of them occurs inside a character reference.
std::string breakable(std::string_view bytes) {
  // Escaped first, since the tags added below would otherwise be escaped as well: "a_b.ico"
  // becomes "a_<wbr>b.<wbr>ico". The tag adds no text, so the script still finds and shows the
  // plain name.
  std::string text = html::escaped(bytes);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (breakAfter.find(c) != std::string_view::npos) out += "<wbr>";
  }
  return out;
}

// Numbered by the icon's place in content.icons, from 0, so cell7 and icon7 are the same icon. The
// cell links to the row and the row back to the cell, which works only while both use that same
// number.
std::string cellId(std::size_t icon) { return "cell" + number(static_cast<std::int64_t>(icon)); }
std::string rowId(std::size_t icon) { return "icon" + number(static_cast<std::int64_t>(icon)); }
std::string pageId(std::int32_t page) { return "page" + number(page); }

// Every page image but the first waits until it is scrolled near: the
// document and its filter are there before the pictures.
std::string_view loading(bool first) { return first ? "" : " loading=\"lazy\""; }

// Goes through all icons at each call, and is called once per page; a page without icons gives 0
// and still stands in the list.
std::size_t iconsOn(const IndexContent& content, std::int32_t page) {
  return static_cast<std::size_t>(std::count_if(content.icons.begin(), content.icons.end(),
                                                [&](const IndexedIcon& icon) { return icon.page == page; }));
}

// Writes the list of pages, then one figure for each. The figures have to follow the heading
// "pages" as its siblings, because that is how the script finds them to fold away those without a
// match.
void writePages(const IndexContent& content, Document& doc) {
  doc << "<h2 id=\"pages\">Pages</h2>\n<ol class=\"pagelist\">\n";
  for (const IndexedPage& page : content.pages) {
    std::size_t icons = iconsOn(content, page.number);
    doc << "<li><a href=\"#" << pageId(page.number) << "\">Page " << number(page.number)
        << "</a>: " << number(static_cast<std::int64_t>(icons)) << (icons == 1 ? " icon" : " icons") << "</li>\n";
  }
  doc << "</ol>\n";
  std::size_t next = 0;  // icons come in page order
  for (const IndexedPage& page : content.pages) {
    std::string n = number(page.number);
    // Percent-encoded as a URL first, then escaped as an attribute value; the bare file name works
    // because the index lies beside the pages.
    std::string src = html::escaped(html::percentEncoded(page.fileName));
    // Width and height are given so that the browser can keep room for a picture not loaded yet,
    // and a jump to a cell further down lands in the right place. The script reaches the figure as
    // the cell's grandparent, so no element may come between the figure, the sheet and the cell.
    doc << "<figure id=\"" << pageId(page.number) << "\"><div class=\"sheet\"><img src=\"" << src << "\" width=\""
        << number(page::width) << "\" height=\"" << number(page::height) << "\" alt=\"Page " << n << "\""
        << loading(page.number == content.pages.front().number) << ">\n";
    // `next` is not reset between pages. An icon of another page ends the loop and waits for its
    // own page; undrawn icons, with page 0, match none and get no cell.
    for (; next < content.icons.size() && content.icons[next].page == page.number; ++next) {
      const IndexedIcon& icon = content.icons[next];
      // The link over the picture has no text of its own, so the name serves both as its tooltip
      // and as its label for screen readers.
      std::string name = html::escaped(icon.realName);
      const CellArea& a = icon.area;
      doc << "<a class=\"cell\" id=\"" << cellId(next) << "\" href=\"#" << rowId(next) << "\" title=\"" << name
          << "\" aria-label=\"" << name << "\" style=\"left:" << percentOf(a.left, page::width)
          << "%;top:" << percentOf(a.top, page::height) << "%;width:" << percentOf(a.right - a.left, page::width)
          << "%;height:" << percentOf(a.bottom - a.top, page::height) << "%\"></a>\n";
    }
    doc << "</div><figcaption>Page " << n << ": " << html::escaped(page.fileName) << "</figcaption></figure>\n";
  }
}

// Writes two table cells, each with "none" or a list, so that the row keeps its twelve columns.
// The script takes the text of each code element in a row as a finding's code to match, so no
// other text belongs in one.
void writeFindings(const IndexedIcon& icon, Document& doc) {
  doc << "<td>";
  if (icon.findings.empty()) doc << "none";
  if (!icon.findings.empty()) doc << "<ul class=\"found\">";
  for (const IndexedFinding& finding : icon.findings)
    doc << "<li><code>" << html::escaped(finding.code) << "</code> " << html::escaped(finding.severity) << " in "
        << (finding.image == 0 ? std::string("the file") : "image " + number(finding.image)) << ": "
        << html::escaped(finding.what) << "</li>";
  if (!icon.findings.empty()) doc << "</ul>";
  doc << "</td><td>";
  if (icon.images.empty()) doc << "none";
  if (!icon.images.empty()) doc << "<ul class=\"found\">";
  for (const IndexedImage& image : icon.images) {
    doc << "<li>" << number(image.entry) << ": " << html::escaped(image.coding) << ", ";
    // Without a usable width and height the claimed ones are shown, marked "said"; one of the two
    // at zero is enough for that.
    if (image.width > 0 && image.height > 0)
      doc << number(image.width) << " x " << number(image.height);
    else
      doc << "said " << number(image.claimedWidth) << " x " << number(image.claimedHeight);
    // The depth falls back on its own and without a mark, so an image of known size can show a
    // claimed depth. If both are zero, or the byte count is, that part is left out.
    std::int32_t depth = image.depth > 0 ? image.depth : image.claimedDepth;
    if (depth > 0) doc << ", " << number(depth) << (depth == 1 ? " bit" : " bits");
    if (image.bytes > 0) doc << ", " << withThousands(image.bytes) << " bytes";
    doc << "</li>";
  }
  if (!icon.images.empty()) doc << "</ul>";
  doc << "</td>";
}

// Writes one row with its cells in the fixed order of the heading. The script reads cells 1 to 5,
// counted from 0, by position: page, row, column, short name and real name. An undrawn icon
// therefore gets a dash instead of a missing cell.
void writeRow(const IndexContent& content, std::size_t i, Document& doc) {
  const IndexedIcon& icon = content.icons[i];
  // Page numbers above zero mark a drawn icon. Without one the row has no data-cell and no
  // picture, and the script tells from the missing data-cell that it should say "not drawn".
  bool drawn = icon.page > 0;
  doc << "<tr id=\"" << rowId(i) << "\"";
  if (drawn) doc << " data-cell=\"" << cellId(i) << "\"";
  doc << "><td class=\"pic\">";
  // The icon itself, cut from its page by the page image's own pixels.
  if (drawn) {
    // A start value that the loop replaces with the page of the same number. Reading pages[0]
    // needs at least one page, which holds because a drawn icon takes its number from a page
    // already added.
    std::string src = html::escaped(html::percentEncoded(content.pages[0].fileName));
    for (const IndexedPage& page : content.pages)
      if (page.number == icon.page) src = html::escaped(html::percentEncoded(page.fileName));
    // The style shows the picture unscaled in a 32 pixel box, and the negative position shifts it:
    // an icon at left 78 and top 40 gives -78px -40px, which brings its corner to the corner of
    // the box. The offsets are pixels of the page image, not shares as for the cells.
    doc << "<a class=\"pic\" href=\"#" << cellId(i) << "\" title=\"Its cell on page " << number(icon.page)
        << "\"><img src=\"" << src << "\" width=\"" << number(icon::iconSize) << "\" height=\""
        << number(icon::iconSize) << "\" alt=\"Its cell on page " << number(icon.page)
        << "\" loading=\"lazy\" style=\"object-position:" << number(-icon.iconLeft) << "px " << number(-icon.iconTop)
        << "px\"></a>";
  }
  doc << "</td><td class=\"number\">";
  if (drawn)
    doc << "<a href=\"#" << pageId(icon.page) << "\">" << number(icon.page) << "</a>";
  else
    doc << "-";
  doc << "</td><td class=\"number\">" << (drawn ? number(icon.row) : "-") << "</td><td class=\"number\">"
      << (drawn ? number(icon.column) : "-") << "</td><td class=\"name\">" << html::escaped(icon.shortName)
      << "</td><td class=\"name\">";
  // The whole way is encoded together with the name; slashes are kept, so its directories stay
  // apart.
  if (icon.link)
    doc << "<a href=\"" << html::escaped(html::percentEncoded(*icon.link)) << "\">" << breakable(icon.realName)
        << "</a>";
  else
    doc << breakable(icon.realName);
  // A file not found shows dashes for size and time, since a 0 would look like an empty file.
  doc << "</td><td class=\"number\">" << (icon.found ? withThousands(static_cast<std::uint64_t>(icon.size)) : "-")
      << "</td><td>" << (icon.found ? html::escaped(icon.modified) : "-") << "</td><td>" << findingText(icon.finding)
      << "</td><td>" << drawingText(icon.drawing) << "</td>";
  // Hangs on the same counter as the two extra headings in writeTable; if they differed, the cells
  // would stand under no heading.
  if (content.counters.checkedInFull) writeFindings(icon, doc);
  doc << "</tr>\n";
}

// Writes one table body per page that has icons, then one for icons left over. A single index runs
// through all of them, so each icon gets one row.
void writeTable(const IndexContent& content, Document& doc) {
  bool full = content.counters.checkedInFull;
  // The heading rows have to span every column: ten, and two more for findings and images after a
  // full check.
  std::string columns = number(full ? 12 : 10);
  doc << "<h2>Icons</h2>\n<table id=\"icons\">\n<thead><tr><th>Picture</th><th>Page</th><th>Row</th><th>Column</th>"
         "<th>Short name</th><th>Real name</th><th>Size</th><th>Modified</th><th>Check</th><th>Drawn</th>";
  if (full) doc << "<th>Findings</th><th>Images</th>";
  doc << "</tr></thead>\n";
  std::size_t i = 0;
  for (const IndexedPage& page : content.pages) {
    // A page without icons gets no heading here, although it stands among the pages above. The
    // bounds test comes first, since pages can follow the last icon.
    if (i >= content.icons.size() || content.icons[i].page != page.number) continue;
    // The heading row carries no id on purpose: the script takes rows with an id as icons, and
    // hides a body once none of those is left visible in it.
    doc << "<tbody><tr><th colspan=\"" << columns << "\">Page " << number(page.number) << ": "
        << html::escaped(page.fileName) << "</th></tr>\n";
    for (; i < content.icons.size() && content.icons[i].page == page.number; ++i) writeRow(content, i, doc);
    doc << "</tbody>\n";
  }
  // What matched no page, in order, is taken as undrawn. An icon out of page order would stop the
  // walk above and end up here with those after it.
  if (i < content.icons.size()) {
    doc << "<tbody><tr><th colspan=\"" << columns << "\">Not drawn: the run was stopped</th></tr>\n";
    for (; i < content.icons.size(); ++i) writeRow(content, i, doc);
    doc << "</tbody>\n";
  }
  doc << "</table>\n";
}

}  // namespace

// As a name is typed: the count and the first matches right under the box,
// every matching cell marked on every page, pages without a match folded
// away, the rows left in the table; the text kept in the address (#q=), so
// that Back brings it again. A name matches on its short or real name, or
// on a finding's code, in any letter case. Enter goes to the first match.
// It reads names only from the document's text, and writes them only as
// text, never from or into its own source or markup.
const std::string_view indexScript = R"(
(function () {
  var box = document.getElementById('filter');
  var count = document.getElementById('count');
  var results = document.getElementById('results');
  var rows = Array.prototype.slice.call(document.querySelectorAll('#icons tr[id]'));
  var bodies = document.querySelectorAll('#icons tbody');
  var figures = document.querySelectorAll('#pages ~ figure');
  var shownAtMost = 10;
  var texts = rows.map(function (row) {
    var codes = Array.prototype.map.call(row.querySelectorAll('code'), function (c) { return c.textContent; });
    return [row.cells[4].textContent, row.cells[5].textContent].concat(codes).join('\n').toLowerCase();
  });
  var matches = [];
  function thousands(n) { return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ','); }
  function result(row) {
    var item = document.createElement('li');
    var picture = row.cells[0].firstElementChild;
    if (picture) item.appendChild(picture.cloneNode(true));
    var name = document.createElement('a');
    name.href = '#' + row.id;
    name.textContent = row.cells[5].textContent;
    item.appendChild(name);
    var where = document.createElement('span');
    where.textContent = row.dataset.cell ? 'page ' + row.cells[1].textContent + ', row ' + row.cells[2].textContent +
      ', column ' + row.cells[3].textContent : 'not drawn';
    item.appendChild(where);
    return item;
  }
  function apply() {
    var text = box.value.toLowerCase();
    var hitPages = {};
    matches = [];
    rows.forEach(function (row, i) {
      var match = texts[i].indexOf(text) >= 0;
      row.hidden = !match;
      var cell = row.dataset.cell ? document.getElementById(row.dataset.cell) : null;
      if (cell) cell.classList.toggle('hit', text !== '' && match);
      if (!match) return;
      matches.push(row);
      if (cell) hitPages[cell.parentNode.parentNode.id] = true;
    });
    for (var b = 0; b < bodies.length; b++) bodies[b].hidden = bodies[b].querySelector('tr[id]:not([hidden])') === null;
    for (var f = 0; f < figures.length; f++) figures[f].hidden = text !== '' && !hitPages[figures[f].id];
    while (results.firstChild) results.removeChild(results.firstChild);
    if (text === '') {
      count.textContent = '';
      return;
    }
    count.textContent = matches.length === 0 ? 'No icon matches' :
      thousands(matches.length) + ' of ' + thousands(rows.length);
    matches.slice(0, shownAtMost).forEach(function (row) { results.appendChild(result(row)); });
    if (matches.length > shownAtMost) {
      var more = document.createElement('li');
      more.textContent = 'and ' + thousands(matches.length - shownAtMost) + ' more in the table below';
      results.appendChild(more);
    }
  }
  // The address follows the box once typing pauses, and before any link
  // is followed: a browser stops a page that rewrites it at every key.
  var addressDelay = 300;
  var pending = 0;
  function writeAddress() {
    clearTimeout(pending);
    if (box.value !== '') history.replaceState(null, '', '#q=' + encodeURIComponent(box.value));
    else if (location.hash.indexOf('#q=') === 0) history.replaceState(null, '', location.pathname + location.search);
  }
  function remember() {
    clearTimeout(pending);
    pending = setTimeout(writeAddress, addressDelay);
  }
  function fromAddress() {
    if (location.hash.indexOf('#q=') !== 0) return;
    try {
      box.value = decodeURIComponent(location.hash.slice(3));
    } catch (e) {
      box.value = '';
    }
    apply();
  }
  function goTo(target) {
    var before = document.querySelector('.here');
    if (before) before.classList.remove('here');
    if (target.tabIndex < 0) target.tabIndex = -1;
    target.classList.add('here');
    target.scrollIntoView({block: 'center'});
    target.focus({preventScroll: true});
  }
  box.addEventListener('input', function () { apply(); remember(); });
  box.addEventListener('keydown', function (event) {
    if (event.key !== 'Enter' || matches.length === 0 || box.value === '') return;
    event.preventDefault();
    goTo(matches[0]);
  });
  // While a filter is on, a link within the index keeps it in the address;
  // a target the filter hides is shown by clearing the filter.
  document.addEventListener('click', function (event) {
    var any = event.target.closest ? event.target.closest('a[href]') : null;
    if (any) writeAddress();
    var link = any && any.getAttribute('href').charAt(0) === '#' ? any : null;
    if (!link || box.value === '') return;
    var target = document.getElementById(link.getAttribute('href').slice(1));
    if (!target) return;
    event.preventDefault();
    if (target.closest('[hidden]')) {
      box.value = '';
      apply();
      writeAddress();
    }
    goTo(target);
  });
  window.addEventListener('hashchange', fromAddress);
  document.getElementById('nojs').hidden = true;
  document.getElementById('search').hidden = false;
  fromAddress();
})();
)";

// Has to be the base64 SHA-256 of the exact bytes between the script tags, the line ends at both
// ends of the raw string included. Even a changed space in the script needs a new value here: a
// browser refuses a script whose hash does not match, and the search box then stays hidden.
const std::string_view indexScriptHash = "sha256-jpiE1BI8XWihRlaebvzmyddP6nqoVrp4sWdHzdeZrQ8=";

std::string indexFileName(std::string_view pageBaseName) { return std::string(pageBaseName) + ".HTM"; }

// Writes the parts in the order a reader meets them, with the script at the end. The output
// function is called several times with consecutive pieces and has to keep them in order; each
// view it is given is valid only during that call.
void writeIndexDocument(const IndexContent& content, const std::function<void(std::string_view)>& out) {
  Document doc(out);
  std::string base = html::escaped(content.pageBaseName);
  bool full = content.counters.checkedInFull;
  // The character set stands first so that the browser knows it before any name comes. The policy
  // precedes the style and the script, since a policy given in a meta element does not cover what
  // stands before it.
  doc << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"" << securityPolicyStart << indexScriptHash
      << "'\">\n<title>Vardomel catalogue " << base << "</title>\n<style>\n"
      << style << "</style>\n</head>\n<body>\n"
      << "<p class=\"skip\"><a href=\"#find\">Find an icon</a> <a href=\"#pages\">Pages</a> <a href=\"#icons\">"
         "Table of icons</a></p>\n<h1>Vardomel catalogue "
      << base << "</h1>\n<p id=\"counts\">" << number(content.counters.processed) << " Icons processed. "
      << number(content.counters.defective) << " Icons Defective. " << number(content.counters.repaired)
      << " Icons Repaired.</p>\n";
  // One icon without a link is enough for the sentence; a catalogue without icons does not get it.
  if (std::any_of(content.icons.begin(), content.icons.end(), [](const IndexedIcon& icon) { return !icon.link; }))
    doc << unlinkedSentence;
  // The search part starts hidden and the note about JavaScript visible; the script swaps them
  // once it runs. Without it a reader is left with the full table and no box that does nothing.
  // The ids filter, count and results are the ones the script looks up.
  doc << "<div id=\"find\"><p id=\"nojs\">Finding an icon by name here needs JavaScript: the table below lists "
         "every icon.</p>\n<div id=\"search\" hidden><label for=\"filter\">Find an icon by name"
      << (full ? " or finding code" : "")
      << ":</label><br><input id=\"filter\" type=\"search\" autocomplete=\"off\" enterkeyhint=\"go\">\n"
         "<p id=\"count\" role=\"status\"></p>\n<ol id=\"results\"></ol></div></div>\n";
  writePages(content, doc);
  writeTable(content, doc);
  // Stands after all the elements it looks up, since it runs as soon as it is read. It goes in
  // unescaped and with nothing added on either side, because the hash covers those bytes too; the
  // script text may not contain a closing script tag.
  doc << "<script>" << indexScript << "</script>\n</body>\n</html>\n";
  // Sends the rest that stayed below the threshold; a short catalogue may go out in this one call.
  doc.flush();
}

}  // namespace vardomel
