#!/usr/bin/env bash
# The manual page lists exactly the options the renderer's help lists: those
# of `ornavel --help` and of `ornavel COMMAND --help` for every command it
# lists.
#
# Usage: ManPageTest.sh ORNAVEL MAN_PAGE
source "$(dirname "${BASH_SOURCE[0]}")/../support/ShellTest.sh"

ornavel=$1
page=$2

options() { grep -oE -- '(^|[ ,])--?[a-zA-Z][a-zA-Z0-9-]*' | sed 's/^[ ,]//' | sort -u; }

help=$("$ornavel" --help)
commands=$(sed -n '/^Subcommands:/,/^$/{s/^  \([a-z][a-z-]*\) .*/\1/p}' <<<"$help")
[[ -n $commands ]] || fail "--help lists no commands"
from_help=$({
  "$ornavel" --help
  for command in $commands; do "$ornavel" "$command" --help; done
} | options)
# The page's OPTIONS section, up to the next section (the hand-written ones
# after it name other programs' options).
from_page=$(MANWIDTH=200 man -l "$page" 2>/dev/null | sed -n '/^OPTIONS/,/^[A-Z]/p' | options)

[[ $from_help == "$from_page" ]] || fail "the manual page and --help list different options:" \
  "$(diff <(echo "$from_help") <(echo "$from_page"))"
for command in $commands; do
  MANWIDTH=200 man -l "$page" 2>/dev/null | grep -qi "options of ornavel $command" \
    || fail "the manual page has no options of ornavel $command"
done
echo "ok: $(wc -l <<<"$from_help") options, commands $(echo $commands)"
