#!/usr/bin/env bash
# The bash completion: `complete -p` names its function for vardomel, and the
# function's candidates, with bash's own word breaks, are the ones expected,
# directories as `compgen -d` finds them.
# The keywords completed are the ones PROGRAM's --help shows.
#   check_completion.sh FILE PROGRAM         sources FILE, as the tests do from the source tree
#   check_completion.sh --installed PROGRAM  lets bash-completion load the installed one
set -uo pipefail
program=$(realpath "$2") || exit 1
if [ "$1" = --installed ]; then
  # shellcheck disable=SC1091
  . /usr/share/bash-completion/bash_completion
  if declare -F _comp_load > /dev/null; then load=_comp_load; else load=__load_completion; fi  # 2.12 renamed it
  "$load" vardomel || { echo "bash-completion found no completion for vardomel"; exit 1; }
else
  # shellcheck disable=SC1090
  . "$1"
fi
registered=$(complete -p vardomel) || exit 1
[[ $registered =~ -F\ ([^ ]+)\ vardomel$ ]] || { echo "unexpected registered: $registered"; exit 1; }
function=${BASH_REMATCH[1]}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir icons Icons2 iconz "ic space" $'ic\e[2Jclear' $'ic\nline' .hidden other
touch icon-file

failures=0
# expect LINE CANDIDATE...: the completion at the end of LINE (a typed word
# may end in blanks) gives exactly the candidates, in any order.
expect() {
  local line=$1
  shift
  COMP_LINE=$line
  COMP_POINT=${#line}
  # The words as bash splits them by its word breaks; the function reads the
  # line itself, but is given them as bash would.
  local IFS=$' \t\n'
  read -ra COMP_WORDS <<< "${line//=/ = }"
  [[ $line == *[[:blank:]=] ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function" vardomel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got want
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
  want=$( (($#)) && printf '%s\n' "$@" | LC_ALL=C sort)
  if [ "$got" != "$want" ]; then
    echo "completing [$line]: got [${got//$'\n'/ }], want [${want//$'\n'/ }]" | cat -v
    failures=$((failures + 1))
  fi
}

keywords=(PATH= DIR= BITMAP= SORT=NO REPAIR=YES REPAIR=ALL COLOR= RENDER=ALL DITHER=NO INDEX=HTML CHECK=ALL)
colours=(WHITE YELLOW L-MAGENTA MAGENTA RED L-RED CYAN L-CYAN GREEN L-GREEN BLUE L-BLUE D-GRAY L-GRAY GRAY BROWN
  D-MAGENTA D-RED D-CYAN D-GREEN D-BLUE BLACK)

expect "vardomel " "${keywords[@]}"
expect "vardomel PATH=icons/ " "${keywords[@]}"
expect "vardomel P" PATH=
expect "vardomel pa" PATH=
expect "vardomel s" SORT=NO
expect "vardomel d" DIR= DITHER=NO
expect "vardomel re" REPAIR=YES REPAIR=ALL RENDER=ALL
expect "vardomel repair=a" ALL
expect "vardomel render=a" ALL
expect "vardomel i" INDEX=HTML
expect "vardomel ch" CHECK=ALL
expect "vardomel c" COLOR= CHECK=ALL
expect "vardomel q"
expect "vardomel -" --help --version
expect "vardomel --v" --version
# After "=" bash replaces only what follows it.
expect "vardomel COLOR=" "${colours[@]}"
expect "vardomel color=l-g" L-GRAY L-GREEN
expect "vardomel COLOR=BL" BLUE BLACK
expect "vardomel COLOR=d-" D-GRAY D-MAGENTA D-RED D-CYAN D-GREEN D-BLUE
expect "vardomel COLOR=PINK"
# Directories, as compgen -d gives them, each with its separator; a name
# with a blank cannot be a value, one with control characters is not shown.
mapfile -t all < <(compgen -d -- "" | LC_ALL=C grep -v '[[:space:][:cntrl:]]' | grep -vx 'ic\|line' | sed 's|$|/|')
expect "vardomel PATH=" "${all[@]}"
expect "vardomel DIR=" "${all[@]}"
expect "vardomel SORT=NO dir=ic" icons/ iconz/
expect "vardomel PATH=I" Icons2/
expect "vardomel PATH=." ./ ../ .hidden/
expect "vardomel PATH=icons/"
expect "vardomel PATH=icon-f"
mkdir icons/a icons/b
expect "vardomel PATH=icons/" icons/a/ icons/b/
# A word break inside the value (":"): only what follows it is replaced.
mkdir -p c:x/y
expect "vardomel PATH=c:x/" x/y/

# Every keyword of the usage text, by its name, and no other.
shown=$("$program" --help | sed -n 's/^  \([A-Z][A-Z]*\)=.*/\1/p' | LC_ALL=C sort)
completed=$(printf '%s\n' "${keywords[@]}" | sed 's/=.*//' | LC_ALL=C sort)
if [ -z "$shown" ] || [ "$shown" != "$completed" ]; then
  echo "the usage text's keywords [${shown//$'\n'/ }] are not the completed ones [${completed//$'\n'/ }]"
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "completion: all cases pass ($registered)"
