#!/usr/bin/env bash
# Kdenlive and the effect: the installed effect description names the
# filter's own parameters (as melt reports them) with their defaults, the
# style names in the module's order, Size and Rotation keyframable in their
# units; and a Kdenlive project using the effect with keyframes, rendered by
# melt as Kdenlive renders it, makes exactly the frames of `ornavel render`
# with the same keys.
#
# Usage: KdenliveTest.sh ORNAVEL FILTER_FOLDER DESCRIPTION PROJECT WORK_FOLDER
source "$(dirname "${BASH_SOURCE[0]}")/../support/ShellTest.sh"

ornavel=$1
export FREI0R_PATH=$2
description=$3
project=$4
work=$5

enter_work_folder "$work"

melt -query filter=frei0r.vq_ornavel >query.yml 2>/dev/null || fail "melt does not know frei0r.vq_ornavel"
"$ornavel" info --json >info.json
python3 - "$description" query.yml info.json <<'PY' || fail "the effect description"
import json, re, sys
import xml.etree.ElementTree as ET

description, query, info = sys.argv[1:]
effect = ET.parse(description).getroot()
problems = []
def check(ok, text):
    if not ok:
        problems.append(text)

check(effect.get("tag") == "frei0r.vq_ornavel" and effect.get("id") == "frei0r.vq_ornavel", "tag and id")
# The filter's parameters as melt lists them: title, type and default.
filter_params = {}
for block in open(query).read().split("  - identifier: ")[1:]:
    fields = dict(re.findall(r"^\s+(\w+): (.*)$", block, re.M))
    filter_params[fields["title"]] = fields
params = {p.get("name"): p for p in effect.findall("parameter")}
for name, param in params.items():
    check(name in filter_params, f"{name} is no parameter of the filter")
    if name in filter_params:
        check(abs(float(param.get("default")) - float(filter_params[name]["default"])) < 1e-5,
              f"{name}: default {param.get('default')}, the filter's {filter_params[name]['default']}")
# The effect's parameters but Center, a position, which MLT cannot pass; the
# filter's own settings (such as its thread count) may stay out of sight.
check(set(params) == {"Size", "Mirroring", "Rotation", "Floating Center"}, f"parameters {sorted(params)}")
check(params["Size"].get("type") == "animated" and params["Rotation"].get("type") == "animated",
      "Size and Rotation keyframable")
check(float(params["Rotation"].get("factor")) == 360 and params["Rotation"].get("max") == "360", "Rotation in degrees")
check(float(params["Size"].get("factor")) == 3, "Size in decades of per cent")
check(params["Floating Center"].get("type") == "bool", "Floating Center a check box")
choices = next(p["choices"] for p in json.load(open(info))["parameters"] if p["name"] == "Mirroring")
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

# Five opaque frames (Kdenlive composites the track over black).
ffmpeg "${quiet[@]}" -f lavfi -i "testsrc2=s=320x180:r=25,format=rgb24" -frames:v 5 -y in_%04d.png
cp "$project" project.kdenlive
# As Kdenlive renders: the project through MLT's XML producer into an
# avformat consumer, frames in order. On a busy machine melt now and then
# ends with success having written no frames at all; such a run (the wrong
# number of bytes; wrong pixels fail at once) is tried again, up to three times.
expected_bytes=$((5 * 320 * 180 * 4))
for attempt in 1 2 3; do
  melt -quiet project.kdenlive -consumer avformat:kdenlive.rgba f=rawvideo pix_fmt=rgba real_time=-1 2>melt.err \
    || fail "melt: $(cat melt.err)"
  [[ $(stat -c %s kdenlive.rgba) == "$expected_bytes" ]] && break
  echo "melt wrote $(stat -c %s kdenlive.rgba) bytes of $expected_bytes (attempt $attempt)"
done
for f in 0 1 2 3 4; do
  "$ornavel" render -i "$(printf in_%04d.png $((f + 1)))" -o "$(printf ref_%04d.png $((f + 1)))" --frame $f \
    --size 100 --mirroring "Fish Head" --rotation "0:0 2:45 4:180" --quiet || fail "ornavel render, frame $f"
done
ffmpeg "${quiet[@]}" -i ref_%04d.png -f rawvideo -pix_fmt rgba -y reference.rgba
if ! cmp -s kdenlive.rgba reference.rgba; then
  first=$(cmp kdenlive.rgba reference.rgba | sed -n 's/.* byte \([0-9]*\).*/\1/p')
  fail "the Kdenlive project's frames differ from ornavel render, first in frame $(((${first:-1} - 1) / (320 * 180 * 4)))" \
    "($(stat -c %s kdenlive.rgba) bytes from melt, $(stat -c %s reference.rgba) expected)"
fi
echo "ok: the Kdenlive project with keyframes, rendered by melt, equals ornavel render"
