#!/usr/bin/env bash
# Shotcut and the effect, with the filter's Shotcut files as the package
# installs them (meta.qml, ui.qml, vui.qml and the build's parameters.js):
#  - a Shotcut project using the filter with keyframes, rendered by melt,
#    makes exactly the frames of `ornavel render` with the same keys;
#  - Shotcut itself, under Xvfb, reads the filter's meta.qml at start and
#    adds the filter to its list, with no warning about the filter's files
#    (Shotcut reads filters from the share/shotcut/qml/filters beside its
#    program, so it runs as a copy whose folder holds links to Shotcut's own
#    filters and the filter's folder);
#  - Qt's QML engine, with Shotcut's controls on its import path, loads the
#    filter's panel and video handle without a warning, the panel gives a new
#    filter the filter's defaults and a drag of the handle keys the centre
#    (Shotcut's filter, producer and video objects are plain objects there,
#    see shotcut/Harness.qml).
#
# Usage: ShotcutTest.sh ORNAVEL FILTER_FOLDER SHOTCUT_FILES PARAMETERS_JS TEST_FILES QMLSCENE WORK_FOLDER
source "$(dirname "${BASH_SOURCE[0]}")/../support/ShellTest.sh"

ornavel=$1
export FREI0R_PATH=$2
shotcut_files=$3
parameters=$4
test_files=$5
qmlscene=$6
work=$7

enter_work_folder "$work" prefix/bin prefix/share/shotcut/qml/filters/vq_ornavel home modules/Shotcut/Controls
filter_folder=$work/prefix/share/shotcut/qml/filters/vq_ornavel
cp "$shotcut_files"/*.qml "$parameters" "$filter_folder/"

# 25 opaque frames, in_0000.png for frame 0 on; the project as melt renders
# it, against ornavel render with the same keys (pixels, per cent, degrees).
ffmpeg "${quiet[@]}" -f lavfi -i "testsrc2=s=320x180:r=25,format=rgb24" -frames:v 25 -start_number 0 -y in_%04d.png
cp "$test_files/kaleidoscope.mlt" .
melt -quiet kaleidoscope.mlt -consumer avformat:shotcut.rgba f=rawvideo pix_fmt=rgba real_time=-1 2>melt.err \
  || fail "melt: $(cat melt.err)"
"$ornavel" render -i in_%04d.png -o ref_%04d.png --frames 0-24 --quiet --center "0:64,108 24:256,72" \
  --size "0:15 24:60" --mirroring "Flip Flop" --rotation "0:0 24:-720" --floating || fail "ornavel render"
ffmpeg "${quiet[@]}" -i ref_%04d.png -f rawvideo -pix_fmt rgba -y reference.rgba
cmp -s shotcut.rgba reference.rgba \
  || fail "the Shotcut project's frames differ from ornavel render ($(stat -c %s shotcut.rgba) bytes from melt," \
    "$(stat -c %s reference.rgba) expected)"
echo "ok: the Shotcut project, rendered by melt, equals ornavel render"

# Shotcut with the filter's folder among its own.
shotcut=$(command -v shotcut)
cp "$shotcut" prefix/bin/shotcut
for entry in "$(dirname "$shotcut")"/../share/shotcut/*; do
  [[ $(basename "$entry") == qml ]] || ln -s "$entry" prefix/share/shotcut/
done
for entry in "$(dirname "$shotcut")"/../share/shotcut/qml/*; do
  [[ $(basename "$entry") == filters ]] || ln -s "$entry" prefix/share/shotcut/qml/
done
for entry in "$(dirname "$shotcut")"/../share/shotcut/qml/filters/*; do
  ln -s "$entry" prefix/share/shotcut/qml/filters/
done
added='added filter "VQ Ornavel Kaleidoscope"'
# Shotcut reads every filter's description early at start, then runs until
# it is closed: it is stopped, by its process group, once the filter is
# added or Shotcut has gone past it (or it has ended, or after four minutes
# on a very busy machine).
HOME=$work/home setsid xvfb-run -a prefix/bin/shotcut >shotcut.log 2>&1 </dev/null &
shotcut_pid=$!
trap 'kill -- -$shotcut_pid 2>/dev/null || true' EXIT
for ((waited = 0; waited < 2400; ++waited)); do
  grep -qF "$added" shotcut.log && break
  grep -q 'reading filter metadata "w' shotcut.log && break
  kill -0 "$shotcut_pid" 2>/dev/null || break
  sleep 0.1
done
kill -- -"$shotcut_pid" 2>/dev/null || true
wait "$shotcut_pid" 2>/dev/null || true
trap - EXIT
grep -qF "$added" shotcut.log || fail "Shotcut did not add the filter: $(grep -i 'vq_ornavel\|error' shotcut.log | head -20)"
if grep -i "vq_ornavel/" shotcut.log | grep -qiE "warning|error|unavailable|not a type"; then
  fail "Shotcut warns about the filter's files: $(grep -i 'vq_ornavel/' shotcut.log)"
fi
echo "ok: Shotcut reads meta.qml and lists the filter"

# The panel and the handle in Qt's QML engine with Shotcut's controls, and
# the one control Shotcut makes in C++ standing in.
controls=$(dirname "$shotcut")/../share/shotcut/qml/modules/Shotcut/Controls
for file in "$controls"/*.qml; do
  ln -s "$file" modules/Shotcut/Controls/
done
{ cat "$controls/qmldir"; echo "EditContextMenu 1.0 EditContextMenu.qml"; } >modules/Shotcut/Controls/qmldir
cp "$test_files/EditContextMenu.qml" modules/Shotcut/Controls/
cp "$test_files/Harness.qml" "$filter_folder/"
# The harness quits by itself once its checks have run; the bound is for a
# harness that cannot start.
(cd "$filter_folder" && HOME=$work/home timeout 240 xvfb-run -a "$qmlscene" -I "$work/modules" \
  Harness.qml) >harness.log 2>&1 </dev/null || fail "qmlscene: $(cat harness.log)"
# Everything the engine says is a warning, but the harness's own lines, Qt's
# note on its runtime folder, and the icons of Shotcut's buttons, which live
# inside Shotcut's program.
if grep -vE '^qml: (ok: |harness: )|^QStandardPaths: |QML IconImage: Cannot open: qrc:///icons/' harness.log \
  | grep -q .; then
  fail "the filter's QML: $(grep -vE '^qml: ok: ' harness.log)"
fi
grep -qx 'qml: harness: done' harness.log || fail "the filter's QML: $(grep -vE '^qml: ok: ' harness.log)"
sed -n 's/^qml: ok: /ok: /p' harness.log
