#!/usr/bin/env bash
# Completes command lines through the generated bash and fish scripts and compares the offers
# with the programs' own --help; checks that each man page names every command and option.
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
completions=$build/packaging/completions
generator=$source_dir/packaging/gen-completions.py
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

declare -A programs=(
  [teedesk-cli]=$build/cli/teedesk-cli
  [teedesk-watchsim]=$build/sim/teedesk-watchsim
  [teedesk-make-firmware]=$build/tools/teedesk-make-firmware
  [teedesk-make-course]=$build/tools/teedesk-make-course
)
[[ -x $build/app/teedesk ]] && programs[teedesk]=$build/app/teedesk
export QT_QPA_PLATFORM=offscreen

# Every word bash offers for a command line whose last word is being completed.
bash_offers() {
  local name=$1 line=$2
  (cd "$scratch" && bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_LINE=$2
    read -r -a COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_POINT=${#2}
    "$3"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completions/bash/$name" "$line" "_${name//-/_}")
}

fish_offers() {
  local name=$1 line=$2
  (cd "$scratch" && fish --no-config -c "source $completions/fish/$name.fish; complete -C '$line'" | cut -f1)
}

# The options and commands each program states in its help: "  -o,--output FILE", "  --hid-dir <DIR>".
help_options() { "$@" --help 2>/dev/null | grep -oE '^  (-[^ ,]+)(, ?-[^ ,]+)*' | tr -d ' ' | tr ',' '\n'; }
help_commands() { "$1" --help | sed -n '/^Subcommands:/,/^$/p' | grep -oE '^  [a-z][a-z-]*' | tr -d ' '; }

mkdir -p "$scratch/busdir" && touch "$scratch/rounds.csv"
has_fish=$(command -v fish || true)
[[ -n $has_fish ]] || echo "fish not installed: fish completion not exercised"

# Each program: every option of the help is offered after "-", in both shells.
for name in "${!programs[@]}"; do
  program=${programs[$name]}
  offered=$(bash_offers "$name" "$name -")
  for option in $(help_options "$program"); do
    grep -qxF -- "$option" <<<"$offered" || fail "bash: $name does not offer $option"
  done
  if [[ -n $has_fish ]]; then
    offered=$(fish_offers "$name" "$name -")
    for option in $(help_options "$program"); do
      grep -qxF -- "$option" <<<"$offered" || fail "fish: $name does not offer $option"
    done
  fi
  if command -v zsh >/dev/null; then
    zsh -n "$completions/zsh/_$name" || fail "zsh: _$name does not parse"
  fi
  "$generator" "$program" "$name" --check-man "$build/packaging/man/$name.1" || fail "man page of $name"
done

# teedesk-cli: every command, and every option of every command.
cli=${programs[teedesk-cli]}
commands=$(help_commands "$cli")
[[ $(wc -l <<<"$commands") -ge 12 ]] || fail "teedesk-cli --help lists too few commands: $commands"
offered=$(bash_offers teedesk-cli "teedesk-cli ")
for command in $commands; do
  grep -qxF "$command" <<<"$offered" || fail "bash: command $command not offered"
  offered_options=$(bash_offers teedesk-cli "teedesk-cli --wait 3 $command -")
  fish_options=$([[ -n $has_fish ]] && fish_offers teedesk-cli "teedesk-cli $command -" || true)
  for option in $(help_options "$cli" "$command"); do
    grep -qxF -- "$option" <<<"$offered_options" || fail "bash: $command does not offer $option"
    [[ -z $has_fish ]] || grep -qxF -- "$option" <<<"$fish_options" || fail "fish: $command does not offer $option"
  done
done

# Values: a line, then the words that must be offered and the words that must not.
cases=(
  "teedesk-cli --simulate |bandA bandF pin|devices"
  "teedesk-cli --simulate bandA |devices stats|bandA"
  "teedesk-cli export --format |gpx geojson kml|rounds.csv"
  "teedesk-cli check-firmware --model |pin bandF bandA|rounds.csv"
  "teedesk-cli stats |rounds.csv|--session"
  "teedesk-cli --hid-dir |busdir|rounds.csv"
  "teedesk-cli plot --session ||rounds.csv"
  "teedesk-watchsim --watch |pin bandF bandA|"
  "teedesk-make-firmware --kind |boot main font tp ble|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r line wanted unwanted _ <<<"$entry"
  name=${line%% *}
  shells=(bash)
  [[ -n $has_fish ]] && shells+=(fish)
  for shell in "${shells[@]}"; do
    offered=$("${shell}_offers" "$name" "$line")
    for word in $wanted; do
      grep -qx -- "$word.*" <<<"$offered" || fail "$shell: '$line' does not offer $word (offers: $(echo $offered))"
    done
    for word in $unwanted; do
      grep -qx -- "$word" <<<"$offered" && fail "$shell: '$line' offers $word"
    done
  done
done

# The man page check must notice a page that leaves an option out.
sed '/stats/d' "$build/packaging/man/teedesk-cli.1" >"$scratch/short.1"
if "$generator" "$cli" teedesk-cli --check-man "$scratch/short.1" 2>/dev/null; then
  fail "--check-man accepted a page without the stats command"
fi

[[ $failures -eq 0 ]] || exit 1
echo "completion and man pages match the programs"
