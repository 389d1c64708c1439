#!/usr/bin/env bash
# GStreamer's frei0r plug-in turns the filter into the element
# frei0r-filter-vq-ornavel: gst-inspect-1.0 must list it with the five
# parameters as properties, and gst-launch-1.0 pipelines through it must make
# exactly the frames of `ornavel render` with the same settings, at a width
# that is no multiple of 16 (GStreamer hands packed RGBA rows). Listed while
# its module is missing, the element passes frames through, and renders once
# the module is in place.
#
# Usage: GStreamerTest.sh ORNAVEL FILTER_FOLDER WORK_FOLDER
source "$(dirname "${BASH_SOURCE[0]}")/../support/ShellTest.sh"

ornavel=$1
export FREI0R_PATH=$2
work=$3

enter_work_folder "$work"
# A registry of our own: the user's cache is left alone and never stale.
export GST_REGISTRY="$work/registry.bin"

gst-inspect-1.0 frei0r-filter-vq-ornavel >inspect.txt 2>&1 || fail "gst-inspect-1.0: $(cat inspect.txt)"
# GStreamer names a position's second half with a capital: center-x, center-Y.
for property in center-x center-Y size mirroring rotation floating-center center-x-fraction center-y-fraction \
  linear-size; do
  grep -qE "^  $property +:" inspect.txt || fail "gst-inspect-1.0 lists no property $property"
done
echo "ok: gst-inspect-1.0 frei0r-filter-vq-ornavel"

ffmpeg "${quiet[@]}" -f lavfi -i "testsrc2=s=322x182:r=25,format=rgba" -frames:v 3 -y in_%04d.png

# Frames 1..3 through a pipeline with the given element properties, and
# ornavel render of the same frames with the given options, as raw RGBA.
through_gstreamer() {
  gst-launch-1.0 -q multifilesrc location=in_%04d.png index=1 stop-index=3 caps=image/png,framerate=25/1 \
    ! pngdec ! videoconvert ! video/x-raw,format=RGBA ! frei0r-filter-vq-ornavel "$@" \
    ! videoconvert ! video/x-raw,format=RGBA ! filesink location=gst.rgba >gst.log 2>&1 \
    || fail "gst-launch-1.0 $*: $(cat gst.log)"
}
reference() {
  rm -f ref_*.png
  for f in 1 2 3; do
    "$ornavel" render -i "$(printf in_%04d.png $f)" -o "$(printf ref_%04d.png $f)" --quiet "$@" \
      || fail "ornavel render $*"
  done
  ffmpeg "${quiet[@]}" -i ref_%04d.png -f rawvideo -pix_fmt rgba -y reference.rgba
}
same() {
  cmp -s gst.rgba reference.rgba || fail "$1: GStreamer's frames differ from ornavel render"
  echo "ok: $1"
}

through_gstreamer
reference
same "gst-launch-1.0, default properties"

# Center is (0.25, 0.75) of 322 x 182: pixel (80.5, 136.5).
through_gstreamer center-x=0.25 center-Y=0.75 size=0.3333333333333333 mirroring=0.25 rotation=0.125 \
  floating-center=true
reference --center 80.5,136.5 --size 10 --mirroring "Fish Head" --rotation 45 --floating
same "gst-launch-1.0, every property set"

# The numbers in place of the position and the logarithmic size (GStreamer
# keeps a double within 0..1, so Rotation stays within a turn here).
through_gstreamer center-x=0.25 center-x-fraction=0.5 center-y-fraction=0.125 linear-size=0.045 rotation=0.5
reference --center 161,22.75 --size 45 --rotation 180
same "gst-launch-1.0, center-x-fraction, center-y-fraction and linear-size"

# The filter alone in its folder, its module not yet installed: GStreamer
# still lists it and passes frames through it unchanged, and once the module
# is put where an install puts it, the same registry renders through it.
mkdir -p alone/frei0r
cp "$FREI0R_PATH/vq_ornavel.so" alone/frei0r/
export FREI0R_PATH=$work/alone/frei0r GST_REGISTRY=$work/alone/registry.bin
gst-inspect-1.0 frei0r-filter-vq-ornavel >inspect.txt 2>&1 \
  || fail "gst-inspect-1.0 without the module: $(cat inspect.txt)"
through_gstreamer
ffmpeg "${quiet[@]}" -i in_%04d.png -f rawvideo -pix_fmt rgba -y input.rgba
cmp -s gst.rgba input.rgba || fail "without the module, GStreamer's frames are not the input"
grep -q "VQOrnavel.so is in none of .*; frames pass through unchanged" gst.log \
  || fail "without the module, no message saying so: $(cat gst.log)"
echo "ok: gst-launch-1.0 without the module passes frames through"
mkdir -p alone/ornavel
cp "$2/../VQOrnavel.so" "$2/../VQOrnavel.pipl" alone/ornavel/
through_gstreamer
reference
same "gst-launch-1.0, the module installed after the filter was listed"
