# bash completion for vardomel                             -*- shell-script -*-
#
# Completes the keywords, the colour names after COLOR= and directories after
# PATH= and DIR=. The program reads its arguments in capitals, so what is
# typed matches in any letter case and is completed in capitals.

_vardomel() {
    # One keyword per line; the program takes each anywhere on the line.
    local -a keywords=(
        PATH=
        DIR=
        BITMAP=
        SORT=NO
        REPAIR=YES
        REPAIR=ALL
        COLOR=
        RENDER=ALL
        DITHER=NO
        INDEX=HTML
        CHECK=ALL
    )
    local -a colours=(
        WHITE YELLOW L-MAGENTA MAGENTA RED L-RED CYAN L-CYAN GREEN L-GREEN
        BLUE L-BLUE D-GRAY L-GRAY GRAY BROWN D-MAGENTA D-RED D-CYAN D-GREEN
        D-BLUE BLACK
    )
    # The word as the program sees it runs from the last blank, whatever
    # bash's own word breaks (= and : among them) make of it.
    local line=${COMP_LINE:0:COMP_POINT}
    local cur=${line##*[[:blank:]]}
    local upper=${cur^^}
    local -a found=()
    local word value dir
    case $upper in
        PATH=* | DIR=*)
            value=${cur#*=}
            while IFS= read -r dir; do
                # A blank would end the value; a name with a newline comes
                # back in pieces that are no directories; control characters
                # would steer the terminal that shows the list.
                [[ $dir == *[[:space:][:cntrl:]]* ]] && continue
                [[ $dir == "~"* || -d $dir ]] || continue
                found+=("${cur%%=*}=$dir/")
            done < <(compgen -d -- "$value")
            ;;
        COLOR=*)
            value=${upper#*=}
            for word in "${colours[@]}"; do
                [[ $word == "$value"* ]] && found+=("${cur%%=*}=$word")
            done
            ;;
        -*)
            for word in --help --version; do
                [[ $word == "$cur"* ]] && found+=("$word")
            done
            ;;
        *)
            for word in "${keywords[@]}"; do
                [[ $word == "$upper"* ]] && found+=("$word")
            done
            ;;
    esac
    # bash replaces only the part after the last of its word-break
    # characters in the word; the candidates lose what comes before it.
    local keep=0 i
    for ((i = ${#cur} - 1; i >= 0; i--)); do
        if [[ $COMP_WORDBREAKS == *"${cur:i:1}"* ]]; then
            keep=$((i + 1))
            break
        fi
    done
    COMPREPLY=()
    for word in "${found[@]}"; do
        COMPREPLY+=("${word:keep}")
        # No blank yet after a keyword that wants its value or a directory
        # that may go on.
        [[ $word == *[=/] ]] && compopt -o nospace 2> /dev/null
    done
    return 0
}
complete -F _vardomel vardomel
