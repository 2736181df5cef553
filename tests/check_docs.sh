#!/usr/bin/env bash
# The documents agree with the program and with each other: every keyword
# that `vardomel --help` shows has its row in the manual's keyword table and
# its entry in the manual page; the manual and the manual page number the
# same departures from the classic behaviour, 1 to N in order; and every
# relative link of the Markdown documents leads to a file, and to a heading
# of it where it names one.
#   tests/check_docs.sh SOURCE_DIR VARDOMEL
set -euo pipefail
source_dir=$1
program=$2
manual=$source_dir/docs/manual.md
man_page=$source_dir/man/vardomel.1.in
status=0
fail() {
  echo "$*"
  status=1
}

# The usage text's keyword lines: two blanks, then e.g. PATH=DIR/ or SORT=NO.
mapfile -t keywords < <("$program" --help | sed -n 's/^  \([A-Z]*=\)\([A-Z/]*\) .*/\1\2/p' |
  sed 's,^\([A-Z]*=\)\(DIR/\|NAME\)$,\1,')
[ "${#keywords[@]}" -ge 11 ] || fail "the usage text shows only ${#keywords[@]} keywords: ${keywords[*]}"
for keyword in "${keywords[@]}"; do
  grep -qF "| \`$keyword" "$manual" || fail "docs/manual.md has no row for $keyword"
  grep -qE "^\.BI? $keyword( |$)" "$man_page" || fail "the manual page has no entry for $keyword"
done

# The departures: "N. **" items in the manual, ".IP N. 4" in the manual page.
numbers() { tr '\n' ' '; }
in_manual=$(sed -n '/^### Where it departs/,/^#/s/^\([0-9]*\)\. \*\*.*/\1/p' "$manual" | numbers)
in_man_page=$(sed -n 's/^\.IP \([0-9]*\)\. 4$/\1/p' "$man_page" | numbers)
count=$(wc -w <<< "$in_manual")
[ "$count" -ge 1 ] || fail "docs/manual.md lists no departures"
[ "$in_manual" = "$(seq -s ' ' 1 "$count") " ] || fail "docs/manual.md numbers its departures $in_manual"
[ "$in_man_page" = "$in_manual" ] || fail "the manual page numbers its departures $in_man_page, the manual $in_manual"

# A heading's anchor as Markdown renderers make it.
anchors() {
  sed -n 's/^#\{1,6\} //p' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}
for document in README.md HACKING.md docs/manual.md docs/performance.md; do
  folder=$(dirname "$source_dir/$document")
  while IFS= read -r target; do
    case "$target" in http*) continue ;; esac
    path=${target%%#*}
    anchor=
    [ "$path" = "$target" ] || anchor=${target#*#}
    file=$source_dir/$document
    [ -z "$path" ] || file=$folder/$path
    if [ ! -e "$file" ]; then
      fail "$document links to $target, which is not there"
    elif [ -n "$anchor" ] && ! anchors "$file" | grep -qxF "$anchor"; then
      fail "$document links to $target, which has no such heading"
    fi
  done < <(grep -o '](\([^) ]*\))' "$source_dir/$document" | sed 's/^](\(.*\))$/\1/')
done
exit $status
