#!/usr/bin/env bash
# Real frei0r hosts load the built filter: Debian's ffmpeg and melt each render
# a short clip, and every frame must equal, byte for byte, what `ornavel
# render` makes of the same input with the same settings.
#
# Usage: HostClientsTest.sh ORNAVEL FILTER_FOLDER WORK_FOLDER
source "$(dirname "${BASH_SOURCE[0]}")/../support/ShellTest.sh"

ornavel=$1
export FREI0R_PATH=$2
work=$3
frames=3

enter_work_folder "$work"

# in_0001.png ... : straight RGBA frames of W x H, smooth ramps crossed by a
# pattern that changes every frame, alpha running through every value.
make_input() {
  rm -f in_*.png
  ffmpeg "${quiet[@]}" -f lavfi \
    -i "nullsrc=s=$1x$2:r=25,format=rgba,geq=r='255*X/W':g='255*Y/H':b='mod(X*3+Y*5+N*41,256)':a='mod(X+Y,256)'" \
    -frames:v "$frames" -y in_%04d.png
}

# A profile for melt that keeps the frames as they are: W x H, square pixels.
make_profile() {
  profile_width=$1 profile_height=$2
  printf '%s\n' "description=$1x$2" frame_rate_num=25 frame_rate_den=1 "width=$1" "height=$2" \
    progressive=1 sample_aspect_num=1 sample_aspect_den=1 "display_aspect_num=$1" \
    "display_aspect_den=$2" colorspace=709 >profile
}

# reference.rgba: ornavel render of every input frame with the given options,
# as raw RGBA.
reference() {
  rm -f ref_*.png
  for ((f = 1; f <= frames; ++f)); do
    "$ornavel" render -i "$(printf in_%04d.png "$f")" -o "$(printf ref_%04d.png "$f")" --quiet "$@" 2>/dev/null \
      || fail "ornavel render $* failed"
  done
  ffmpeg "${quiet[@]}" -i ref_%04d.png -f rawvideo -pix_fmt rgba -y reference.rgba
}

# melt with the filter and the given properties, into melt.rgba. On a busy
# machine melt now and then ends with success having written no frames at
# all, or waits for good before the first with only its main thread left
# (the consumer and the filter's threads gone); such a run (the wrong number
# of bytes, or no end within its bound; wrong pixels fail at once) is tried
# again, up to three times.
run_melt() {
  local expected_bytes=$((frames * profile_width * profile_height * 4)) status
  for attempt in 1 2 3; do
    rm -f melt.rgba
    status=0
    timeout 300 melt -quiet -profile profile avformat:in_%04d.png out=$((frames - 1)) \
      -filter frei0r.vq_ornavel "$@" -consumer avformat:melt.rgba f=rawvideo pix_fmt=rgba real_time=0 \
      </dev/null 2>/dev/null || status=$?
    [[ $status -eq 0 || $status -eq 124 ]] || fail "melt failed"
    [[ $(stat -c %s melt.rgba 2>/dev/null || echo 0) == "$expected_bytes" ]] && return
    echo "melt wrote $(stat -c %s melt.rgba 2>/dev/null || echo 0) bytes of $expected_bytes (attempt $attempt)"
  done
}

same() {
  cmp -s "$1" reference.rgba || fail "$2: the frames differ from ornavel render"
  echo "ok: $2"
}

make_input 1920 1080
reference --center 480,810 --size 10 --mirroring "Fish Head" --rotation 45 --floating
ffmpeg "${quiet[@]}" -i in_%04d.png -vf "frei0r=vq_ornavel:0.25/0.75|0.3333333333333333|0.25|0.125|y" \
  -f rawvideo -pix_fmt rgba -y ffmpeg.rgba
same ffmpeg.rgba "ffmpeg, 1920x1080"

# Center X Fraction, Center Y Fraction and Linear Size come after the six in
# ffmpeg's positional list; once they leave their defaults they decide over
# the position Center and the logarithmic Size given before them. Rotation
# goes past one turn.
reference --center 1440,270 --size 55 --mirroring Wheel --rotation 1080
ffmpeg "${quiet[@]}" -i in_%04d.png -vf "frei0r=vq_ornavel:0.1/0.9|0.1|0.125|3|n|0|0.75|0.25|0.055" \
  -f rawvideo -pix_fmt rgba -y ffmpeg.rgba
same ffmpeg.rgba "ffmpeg, 1920x1080, the numbers after the six"

# MLT passes no position parameters to a frei0r filter: without the numbers
# the centre keeps its default, the middle of the frame.
make_profile 1920 1080
reference --size 100 --mirroring Flipper --rotation 180
run_melt Size=0.6666666666666666 Mirroring=0.875 Rotation=0.5
same melt.rgba "melt, 1920x1080"

# With them MLT places the centre and sets the size in per cent, and a
# rotation of several turns the other way.
reference --center 480,810 --size 35 --mirroring Unfold --rotation -900 --floating
run_melt "Center X Fraction=0.25" "Center Y Fraction=0.75" "Linear Size=0.035" Mirroring=0 Rotation=-2.5 \
  "Floating Center=1"
same melt.rgba "melt, 1920x1080, the centre and the linear size"

make_input 1000 562
# ffmpeg pads these rows: the filter must refuse, saying why, and write nothing.
if ffmpeg "${quiet[@]}" -i in_%04d.png -vf "frei0r=vq_ornavel" -f rawvideo -pix_fmt rgba -y ffmpeg.rgba \
  2>ffmpeg.err; then
  fail "ffmpeg, 1000x562: rendered frames whose rows it pads"
fi
grep -q "a width of 1000 pixels would be read and written wrongly" ffmpeg.err \
  || fail "ffmpeg, 1000x562: no clear refusal, only: $(cat ffmpeg.err)"
echo "ok: ffmpeg, 1000x562 refused"

make_profile 1000 562
reference --size 10 --mirroring Starlish --rotation 22.5
run_melt 1=0.3333333333333333 2=1 3=0.0625
same melt.rgba "melt, 1000x562"
