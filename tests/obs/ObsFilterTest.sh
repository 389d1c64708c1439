#!/usr/bin/env bash
# The OBS filter in the real libobs, headless under Xvfb with Mesa's
# software OpenGL: OBS's image source shows a picture with the filter on it,
# and the frames OBS outputs (BGRA, full range, no colour conversion) must
# equal ornavel render of the same picture with the same settings, byte for
# byte. Two settings: none set (the filter's defaults, from the module), and
# every property set.
#
# Usage: ObsFilterTest.sh TEST_PROGRAM PLUGIN PLUGIN_DATA IMAGE_SOURCE ORNAVEL WORK_FOLDER
source "$(dirname "${BASH_SOURCE[0]}")/../support/ShellTest.sh"

program=$1
plugin=$2
data=$3
image_source=$4
ornavel=$5
work=$6

enter_work_folder "$work" home

# An opaque picture (OBS's image source premultiplies alpha, which leaves
# opaque pixels as they are) of smooth ramps and a pattern, 320 x 180.
ffmpeg "${quiet[@]}" -f lavfi -i "testsrc2=s=320x180,format=rgb24" -frames:v 1 -y picture.png

# through_obs NAME CENTER_X% CENTER_Y% SIZE% STYLE ROTATION FLOATING -- ORNAVEL_OPTIONS...
through_obs() {
  local name=$1
  shift
  local settings=("${@:1:6}")
  "$ornavel" render -i picture.png -o expected.png --quiet "${@:8}" || fail "ornavel render ${*:8}"
  ffmpeg "${quiet[@]}" -i expected.png -f rawvideo -pix_fmt bgra -y expected.bgra
  HOME=$work/home xvfb-run -a -s "-screen 0 640x480x24" "$program" "$plugin" "$data" "$image_source" \
    "$work/picture.png" 320 180 expected.bgra "${settings[@]}" >obs.log 2>&1 </dev/null
  local status=$?
  ((status == 2)) && fail "$name: libobs could not start with OpenGL under Xvfb: $(tail -20 obs.log)"
  ((status == 0)) || fail "$name: $(grep -v '^info:' obs.log | tail -20)"
  grep '^ok: ' obs.log | sed "s/^ok: /ok: $name: /"
}

set +e
through_obs "the defaults" default default default default default default --
through_obs "every property" 25 75 35 3 -1000 1 -- --center 80,135 --size 35 --mirroring "Fish Head" \
  --rotation -1000 --floating
