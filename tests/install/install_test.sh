#!/usr/bin/env bash
# Installs the build into a temporary prefix with `cmake --install` and checks
# what a user gets: every file in its place, the programs running from there,
# the manual pages rendering without a warning and documenting every option
# the programs list, the desktop entry valid, the icons of the right sizes,
# and the bash completions found by bash-completion and completing.
#
#   install_test.sh CMAKE BUILD_DIR VERSION WINDOW(0|1)
set -uo pipefail
export LC_ALL=C  # one sort order for the lists compared below

cmake=$1 build=$2 version=$3 window=$4

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for tool in groff desktop-file-validate xmllint; do
  command -v "$tool" >/dev/null ||
    { echo "FAIL: $tool is missing; scripts/install-deps.sh --test installs it" >&2; exit 1; }
done
bash_completion=/usr/share/bash-completion/bash_completion
[[ -f $bash_completion ]] ||
  { echo "FAIL: bash-completion is missing; scripts/install-deps.sh --test installs it" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install failed" >&2
  exit 1
fi

# --- Every file in its place -------------------------------------------------
tools=(png2spr spr2png)
programs=("${tools[@]}")
[[ $window == 1 ]] && programs+=(sprite-converter)
expected=()
for p in "${programs[@]}"; do expected+=("bin/$p" "share/man/man1/$p.1"); done
for t in "${tools[@]}"; do expected+=("share/bash-completion/completions/$t"); done
if [[ $window == 1 ]]; then
  expected+=(share/applications/sprite-converter.desktop
             share/icons/hicolor/scalable/apps/sprite-converter.svg
             share/icons/hicolor/48x48/apps/sprite-converter.png
             share/icons/hicolor/256x256/apps/sprite-converter.png)
fi
for f in "${expected[@]}"; do
  [[ -f $prefix/$f ]] || fail "$f is not installed"
done
for p in "${programs[@]}"; do
  [[ -x $prefix/bin/$p ]] || fail "bin/$p is not executable"
done
# Nothing else: a stray file would be installed on every user's machine.
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[[ $installed == "$wanted" ]] ||
  fail "installed files differ from the list:"$'\n'"$(diff <(echo "$wanted") <(echo "$installed"))"

# --- The programs run from the prefix ----------------------------------------
for t in "${tools[@]}"; do
  out=$("$prefix/bin/$t" --version 2>&1)
  [[ $out == "$t $version" ]] || fail "$t --version says '$out', not '$t $version'"
done

# Options as --help lists them: from each line that begins with an option, the
# option names before the description.
help_options() {
  "$prefix/bin/$1" --help 2>&1 | sed -n 's/^[[:space:]]*\(-[-[:alpha:]].*\)$/\1/p' |
    sed 's/   .*//' | grep -oE -- '(^|[ ,])--?[[:alpha:]][[:alnum:]-]*' | tr -d ' ,' | sort -u
}

# --- The manual pages ----------------------------------------------------------
# Options as a page's OPTIONS section lists them (the tags of its .TP items).
man_options() {
  sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$1" | sed -n '/^\.TP/{n;p}' | sed 's/\\-/-/g' |
    sed 's/\\f[BIRP]//g' | grep -oE -- '(^|[ ,"])--?[[:alpha:]][[:alnum:]-]*' | tr -d ' ,"' |
    sort -u
}

for p in "${programs[@]}"; do
  page=$prefix/share/man/man1/$p.1
  [[ -f $page ]] || continue
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [[ -z $warnings ]] || fail "$p.1 does not render cleanly:"$'\n'"$warnings"
  title=$(grep -m1 '^\.TH ' "$page")
  [[ $title == ".TH "*"\"sprite-converter $version\""* ]] ||
    fail "$p.1's title line does not carry version $version: $title"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
    grep -qxE "\.SH \"?$section\"?" "$page" || fail "$p.1 has no section $section"
  done
done
for t in "${tools[@]}"; do
  page=$prefix/share/man/man1/$t.1
  [[ -f $page ]] || continue
  documented=$(man_options "$page")
  [[ -n $documented ]] || fail "$t.1 lists no options"
  listed=$(help_options "$t")
  for option in $listed; do
    grep -qxF -- "$option" <<<"$documented" ||
      fail "$t --help lists $option, but $t.1 does not document it"
  done
  for option in $documented; do
    grep -qxF -- "$option" <<<"$listed" ||
      fail "$t.1 documents $option, but $t --help does not list it"
  done
done

# --- The desktop entry and the icon ------------------------------------------
if [[ $window == 1 ]]; then
  entry=$prefix/share/applications/sprite-converter.desktop
  if [[ -f $entry ]]; then
    said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects the entry"
    [[ -z $said ]] || fail "desktop-file-validate on the entry: $said"
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    [[ -x $prefix/bin/${exec_line%% *} ]] || fail "Exec=$exec_line names no installed program"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [[ -f $prefix/share/icons/hicolor/scalable/apps/$icon.svg ]] ||
      fail "Icon=$icon has no scalable icon"
  fi
  svg=$prefix/share/icons/hicolor/scalable/apps/sprite-converter.svg
  [[ -f $svg ]] && { xmllint --noout "$svg" 2>&1 || fail "the SVG icon is not well-formed XML"; }
  for size in 48 256; do
    png=$prefix/share/icons/hicolor/${size}x$size/apps/sprite-converter.png
    [[ -f $png ]] || continue
    # The PNG signature, then IHDR's width and height (big-endian).
    signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
    [[ $signature == 89504e470d0a1a0a ]] || fail "${size}x$size icon is no PNG"
    [[ $dims == "${size}x$size" ]] || fail "${size}x$size icon is $dims"
  done
fi

# --- The bash completions --------------------------------------------------------
# bash-completion must find them where they are installed (for a prefix of
# ~/.local it looks in XDG_DATA_HOME, ~/.local/share), and they must complete.
for t in "${tools[@]}"; do
  script=$prefix/share/bash-completion/completions/$t
  [[ -f $script ]] || continue
  bash -n "$script" || fail "completion for $t has a syntax error"
  loaded=$(XDG_DATA_HOME=$prefix/share BASH_COMPLETION_USER_DIR= bash -c "
    source '$bash_completion'
    complete -r $t 2>/dev/null
    __load_completion $t && complete -p $t" 2>&1)
  [[ $loaded == "complete -F _$t $t" ]] || fail "bash-completion does not load $t's completion: $loaded"
done

# A small folder to complete file names in.
files=$work/files
mkdir -p "$files/art" "$files/out dir"
touch "$files/a.png" "$files/B.PNG" "$files/notes.txt" "$files/ball.spr" "$files/ball_SPR" \
  "$files/ball.spr.png" "$files/x y.spr"

# complete LINE: what completing at the end of LINE offers, sorted, one a line.
# LINE is split into words as readline splits it ('=' is a word of its own).
cat >"$work/complete.bash" <<'SCRIPT'
source /usr/share/bash-completion/bash_completion
for t in png2spr spr2png; do source "$PREFIX/share/bash-completion/completions/$t"; done
complete_line() {
  local line=$1 IFS=$' \t\n'
  read -ra COMP_WORDS <<<"${line//=/ = }"
  [[ $line == *' ' || $line == *= ]] && COMP_WORDS+=("")
  COMP_LINE=$line COMP_POINT=${#line} COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMPREPLY=()
  "_${COMP_WORDS[0]}" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}
complete_line "$1"
SCRIPT
complete_line() {
  (cd "$files" && PREFIX=$prefix bash "$work/complete.bash" "$1" 2>&1)
}

# Line | what it must offer (sorted; directories plain).
cases=(
  'png2spr -m |16 32 64'
  'png2spr --mode=3|32'
  'png2spr --mask |alpha bitmask solid'
  'png2spr -f |asm spr'
  'png2spr --format=a|asm'
  'png2spr --ql |4 4,8 8'
  'png2spr --frames |'
  'png2spr --no-r|--no-rle'
  'png2spr --ke|--keep-empty'
  'png2spr |B.PNG a.png art ball.spr.png out dir'
  'png2spr -o |art out dir'
  'png2spr --output-dir=|art out dir'
  'spr2png |art ball.spr ball_SPR out dir x y.spr'
  'spr2png x|x y.spr'
  'spr2png --i|--info'
  'spr2png -o |art out dir'
  'spr2png --max-pixels |'
  'png2spr -- -m |B.PNG a.png art ball.spr.png out dir'
  'png2spr -- --no-r|'
  'spr2png -- -o |art ball.spr ball_SPR out dir x y.spr'
  'spr2png -- --i|'
)
for c in "${cases[@]}"; do
  line=${c%%|*} want=${c#*|}
  got=$(complete_line "$line")
  [[ $got == "$want" ]] || fail "completing '$line' offers '$got', not '$want'"
done

# Every option --help lists is offered, and exactly the options the manual
# page documents.
for t in "${tools[@]}"; do
  offered=$(complete_line "$t -" | tr ' ' '\n')
  for option in $(help_options "$t"); do
    grep -qxF -- "$option" <<<"$offered" || fail "completion for $t does not offer $option"
  done
  page=$prefix/share/man/man1/$t.1
  [[ -f $page ]] && [[ $offered == "$(man_options "$page")" ]] ||
    fail "completion for $t and $t.1 differ:"$'\n'"$(diff <(man_options "$page") <(echo "$offered"))"
done

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed into a temporary prefix: ${#expected[@]} files, all checks passed"
