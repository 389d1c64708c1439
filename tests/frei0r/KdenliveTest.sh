#!/usr/bin/env bash
# Kdenlive and the effect: the installed effect description (written by the
# build) names the filter's own parameters (as melt reports them) with their
# defaults, the module's size range and style names in the module's order,
# the centre, the linear size and the rotation keyframable in their units,
# and "Kaleidoscope" in the name Kdenlive's search looks at. Two Kdenlive
# projects using the effect with keyframes, rendered by melt as Kdenlive
# renders them, make exactly the frames of `ornavel render` with the same
# keys: one kept from the description before Center X Fraction, Center Y
# Fraction and Linear Size (the logarithmic Size and Rotation keyed), which
# must render as it always did, and one made with the present description
# (centre, size and three turns of rotation keyed).
#
# Usage: KdenliveTest.sh ORNAVEL FILTER_FOLDER DESCRIPTION PROJECT_FOLDER WORK_FOLDER
source "$(dirname "${BASH_SOURCE[0]}")/../support/ShellTest.sh"

ornavel=$1
export FREI0R_PATH=$2
description=$3
projects=$4
work=$5

enter_work_folder "$work"

melt -query filter=frei0r.vq_ornavel >query.yml 2>/dev/null || fail "melt does not know frei0r.vq_ornavel"
"$ornavel" info --json >info.json
python3 - "$description" query.yml info.json <<'PY' || fail "the effect description"
import json, re, sys
import xml.etree.ElementTree as ET

description, query, info = sys.argv[1:]
effect = ET.parse(description).getroot()
module = {p["identifier"]: p for p in json.load(open(info))["parameters"]}
problems = []
def check(ok, text):
    if not ok:
        problems.append(text)

check(effect.get("tag") == "frei0r.vq_ornavel" and effect.get("id") == "frei0r.vq_ornavel", "tag and id")
check("Kaleidoscope" in effect.find("name").text, f"name {effect.find('name').text!r}")
# The filter's parameters as melt lists them: title, type and default.
filter_params = {}
for block in open(query).read().split("  - identifier: ")[1:]:
    fields = dict(re.findall(r"^\s+(\w+): (.*)$", block, re.M))
    filter_params[fields["title"]] = fields
params = {p.get("name"): p for p in effect.findall("parameter")}
for name, param in params.items():
    check(name in filter_params, f"{name} is no parameter of the filter")
    if name in filter_params:
        check(abs(float(param.get("default")) - float(filter_params[name]["default"])) < 1e-12,
              f"{name}: default {param.get('default')}, the filter's {filter_params[name]['default']}")
    check(len(param.find("name").text) <= 16, f"{name}: label {param.find('name').text!r} is long")
    check(param.find("comment") is not None and param.find("comment").text, f"{name}: no comment")
# The numbers MLT can pass: not the position Center, nor the logarithmic
# Size, whose keys Kdenlive would interpolate in decades; the filter's own
# settings (its thread count) may stay out of sight.
check(set(params) == {"Center X Fraction", "Center Y Fraction", "Linear Size", "Mirroring", "Rotation",
                      "Floating Center"}, f"parameters {sorted(params)}")
for name in ("Center X Fraction", "Center Y Fraction", "Linear Size", "Rotation"):
    check(params[name].get("type") == "animated", f"{name} keyframable")
for name in ("Center X Fraction", "Center Y Fraction"):
    check((params[name].get("factor"), params[name].get("min"), params[name].get("max"), params[name].get("suffix"))
          == ("100", "0", "100", "%"), f"{name} in per cent of the frame")
size = params["Linear Size"]
check(params["Linear Size"].find("name").text == "Size", "Linear Size shown as Size")
check(float(size.get("factor")) == 1000 and size.get("suffix") == "%"
      and [float(size.get("min")), float(size.get("max"))] == module[2]["validRange"],
      "Size in per cent over the module's range")
rotation = params["Rotation"]
check(float(rotation.get("factor")) == 360 and float(rotation.get("max")) > 360
      and float(rotation.get("min")) == -float(rotation.get("max")), "Rotation in degrees, several turns either way")
check(params["Floating Center"].get("type") == "bool", "Floating Center a check box")
choices = module[3]["choices"]
mirroring = params["Mirroring"]
check(mirroring.get("type") == "list", "Mirroring a list")
check(mirroring.find("paramlistdisplay").text.split(",") == choices, "style names in the module's order")
values = [float(v) for v in mirroring.get("paramlist").split(";")]
check(values == [k / 8 for k in range(len(choices))], f"Mirroring values {values}")
for problem in problems:
    print("  " + problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
echo "ok: the effect description matches the filter and the module"

# ornavel render of the first N frames with the given options, as
# raw RGBA in reference.rgba.
reference() { # N OPTIONS...
  rm -f ref_*.png
  "$ornavel" render -i in_%04d.png -o ref_%04d.png --frames "0-$(($1 - 1))" --quiet "${@:2}" \
    || fail "ornavel render $*"
  ffmpeg "${quiet[@]}" -i ref_%04d.png -f rawvideo -pix_fmt rgba -y reference.rgba
}

# The project rendered as Kdenlive renders it: through MLT's XML producer into
# an avformat consumer, frames in order, into kdenlive.rgba, compared with
# reference.rgba. On a busy machine melt now and then ends with success having
# written no frames at all; such a run (the wrong number of bytes; wrong pixels
# fail at once) is tried again, up to three times.
same_as_reference() {
  local project=$1 frames=$2
  local expected_bytes=$((frames * 320 * 180 * 4))
  cp "$projects/$project" project.kdenlive
  for attempt in 1 2 3; do
    melt -quiet project.kdenlive -consumer avformat:kdenlive.rgba f=rawvideo pix_fmt=rgba real_time=-1 2>melt.err \
      || fail "melt: $(cat melt.err)"
    [[ $(stat -c %s kdenlive.rgba) == "$expected_bytes" ]] && break
    echo "melt wrote $(stat -c %s kdenlive.rgba) bytes of $expected_bytes (attempt $attempt)"
  done
  if ! cmp -s kdenlive.rgba reference.rgba; then
    local first
    first=$(cmp kdenlive.rgba reference.rgba | sed -n 's/.* byte \([0-9]*\).*/\1/p')
    fail "$project: the frames differ from ornavel render, first in frame $(((${first:-1} - 1) / (320 * 180 * 4)))" \
      "($(stat -c %s kdenlive.rgba) bytes from melt, $(stat -c %s reference.rgba) expected)"
  fi
  echo "ok: $project, rendered by melt, equals ornavel render"
}

# Fifty opaque frames, in_0000.png for frame 0 on (Kdenlive composites the
# track over black).
ffmpeg "${quiet[@]}" -f lavfi -i "testsrc2=s=320x180:r=25,format=rgb24" -frames:v 50 -start_number 0 -y in_%04d.png

# Kept from the description before the number parameters: the logarithmic
# Size at 100 % and Rotation keyed through 0, 45 and 180 degrees.
reference 5 --size 100 --mirroring "Fish Head" --rotation "0:0 2:45 4:180"
same_as_reference keyframes.kdenlive 5

# Made with the present description: the centre, the size in per cent and
# three turns keyed at frames 0 and 49, which ornavel interpolates as melt
# does, in per cent, pixels and degrees.
reference 50 --center "0:80,90 49:240,54" --size "0:10 49:100" --mirroring Flipper --rotation "0:0 49:1080" \
  --floating
same_as_reference center-size.kdenlive 50
