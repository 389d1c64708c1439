# What the shell tests start with, sourced as
#   source "$(dirname "${BASH_SOURCE[0]}")/../support/ShellTest.sh"
# Strict mode, fail, ffmpeg's quiet flags and a fresh work folder.
set -euo pipefail

quiet=(-hide_banner -loglevel error)

# Ends the test with "FAIL: " and the words given, on standard error.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Empties the work folder (left from an earlier run), makes it anew with the
# further folders named inside it, and enters it.
enter_work_folder() {
  local work=$1
  shift
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work"
  (($# == 0)) || mkdir -p "$@"
}
