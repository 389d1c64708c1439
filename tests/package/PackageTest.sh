#!/usr/bin/env bash
# The Debian package as a user gets it: built from this build tree with CPack,
# checked by lintian (no errors, no warnings), unpacked into an empty root with dpkg-deb,
# and run from there with nothing of the build tree on any path: the
# renderer's --version and render, what the README links to, the manual
# page, bash completion, ffmpeg with the installed frei0r filter, and the
# editors' descriptions.
#
# Usage: PackageTest.sh BUILD_DIR BUILT_ORNAVEL WORK_FOLDER
source "$(dirname "${BASH_SOURCE[0]}")/../support/ShellTest.sh"

build=$1
built_ornavel=$2
work=$3

enter_work_folder "$work" packages root home

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/packages" >cpack.log 2>&1 \
  || fail "cpack: $(cat cpack.log)"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$work/packages/ornavel_${version}_amd64.deb"
[[ -f $deb ]] || fail "no $deb; cpack made: $(ls "$work/packages")"
echo "ok: built $(basename "$deb")"

obs_deb="$work/packages/ornavel-obs_${version}_amd64.deb"
[[ -f $obs_deb ]] || fail "no $obs_deb; cpack made: $(ls "$work/packages")"
echo "ok: built $(basename "$obs_deb")"

dpkg-deb -f "$deb" Depends | grep -q 'libopenimageio' \
  || fail "Depends does not name the image library: $(dpkg-deb -f "$deb" Depends)"
# Every movie is decoded and encoded by ffmpeg: a dependency, not a
# recommendation.
dpkg-deb -f "$deb" Depends | grep -Eq '(^|, )ffmpeg($|,)' \
  || fail "Depends does not name ffmpeg: $(dpkg-deb -f "$deb" Depends)"
# Only the OBS filter's package needs libobs, and it needs the module's.
dpkg-deb -f "$deb" Depends | grep -q 'libobs' && fail "ornavel depends on libobs: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$obs_deb" Depends | grep -q "ornavel (= $version)" \
  || fail "ornavel-obs does not depend on ornavel $version: $(dpkg-deb -f "$obs_deb" Depends)"
# Warnings fail too: a maintainer script that calls ldconfig, say, which
# CPack writes for any shared object one folder below /usr/lib.
lintian --fail-on error,warning "$deb" "$obs_deb" >lintian.log 2>&1 \
  || fail "lintian: $(grep -v '^running with root' lintian.log)"
for package in "$deb" "$obs_deb"; do
  ! dpkg-deb --ctrl-tarfile "$package" | tar -t | grep -Eq '(postinst|postrm)$' \
    || fail "$(basename "$package") has maintainer scripts: $(dpkg-deb --ctrl-tarfile "$package" | tar -t)"
done
echo "ok: lintian finds no errors or warnings, and the packages have no maintainer scripts"

dpkg-deb -x "$deb" root
dpkg-deb -x "$obs_deb" root
usr="$work/root/usr"
# Only the unpacked tree and the system: no build folder, no FREI0R_PATH
# into the build, a home of our own.
installed() {
  env -i PATH="$usr/bin:/usr/bin:/bin" HOME="$work/home" LANG=C.UTF-8 "$@"
}

installed ornavel --version >version.txt || fail "ornavel --version: $(cat version.txt)"
head -1 version.txt | grep -Eq "^ornavel $version \(git [0-9a-f]+(-dirty)?\)$" \
  || fail "--version's first line: $(head -1 version.txt)"
grep -Fq "module $usr/lib/ornavel/VQOrnavel.so, version word 0x" version.txt \
  || fail "--version does not name the installed module: $(cat version.txt)"
echo "ok: $(head -1 version.txt)"

# The installed renderer makes exactly the build's picture.
args=(--size 35 --mirroring "Fish Head" --rotation 30 --quiet)
installed ornavel render -o installed.png "${args[@]}" || fail "installed ornavel render failed"
"$built_ornavel" render -o built.png "${args[@]}"
cmp -s installed.png built.png || fail "the installed renderer's picture differs from the build's"
echo "ok: installed ornavel render"
# Image files other than PNG output go through the image object, installed
# beside the module.
installed ornavel render -o installed.tif "${args[@]}" || fail "installed ornavel render to TIFF failed"
installed ornavel info -i installed.tif >/dev/null || fail "installed ornavel info of a TIFF failed"
echo "ok: installed ornavel reads and writes TIFF"

# Every file the installed README links to is installed beside it.
doc="$usr/share/doc/ornavel"
while read -r link; do
  [[ -f "$doc/$link" ]] || fail "the installed README links to $link, which is not installed"
done < <(grep -o '](docs/[^)#]*' "$doc/README.md" | cut -c3-)
grep -q '](docs/' "$doc/README.md" || fail "no links to docs/ found in the installed README"
echo "ok: what the installed README links to is installed"

installed man -l "$usr/share/man/man1/ornavel.1.gz" >man.txt 2>man.err || fail "man -l: $(cat man.err)"
grep -q "^NAME" man.txt && grep -q -- "--mirroring" man.txt || fail "the manual page reads: $(head man.txt)"
grep -A12 "^EXIT STATUS" man.txt | grep -q "^ *3 " || fail "the manual page lists no exit status 3"
echo "ok: man -l on the installed page"

# Completion, read from the installed renderer: commands, options, style
# names (quoted for the shell) and the words of a value list.
complete_words() {
  installed bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _ornavel; printf "%s\n" "${COMPREPLY[@]}" | sort' \
    _ "$usr/share/bash-completion/completions/ornavel" "$@"
}
expect_completion() {
  local expected=$1
  shift
  local got
  got=$(complete_words "$@" | tr '\n' ' ')
  [[ $got == "$expected" ]] || fail "completing '$*': got '$got', expected '$expected'"
}
complete_words ornavel "" | grep -qx render || fail "completion offers no render command"
complete_words ornavel "" | grep -qx info || fail "completion offers no info command"
complete_words ornavel farm "" | grep -qx submit || fail "completion offers no farm submit command"
expect_completion "--chunk " ornavel farm submit --chu
expect_completion 'Fish\ Head Flip\ Flop Flipper Flower ' ornavel farm submit --mirroring F
expect_completion "--mirroring " ornavel render --mir
expect_completion 'Fish\ Head Flip\ Flop Flipper Flower ' ornavel render --mirroring F
expect_completion "classic smart " ornavel render --protocol ""
touch "$work/home/picture.png"
expect_completion "$work/home/picture.png " ornavel render -i "$work/home/pic"
echo "ok: bash completion"

# ffmpeg with the installed filter: the same frame as ornavel render.
ffmpeg "${quiet[@]}" -f lavfi -i "testsrc2=s=320x180,format=rgba" -frames:v 1 -y input.png
installed FREI0R_PATH="$usr/lib/frei0r-1" ffmpeg "${quiet[@]}" -i input.png \
  -vf "frei0r=vq_ornavel:0.25/0.75|0.3333333333333333|0.25|0.125|y" -f rawvideo -pix_fmt rgba -y filter.rgba \
  2>ffmpeg.err || fail "ffmpeg with the installed filter: $(cat ffmpeg.err)"
installed ornavel render -i input.png -o reference.png --center 80,135 --size 10 --mirroring "Fish Head" \
  --rotation 45 --floating --quiet
ffmpeg "${quiet[@]}" -i reference.png -f rawvideo -pix_fmt rgba -y reference.rgba
cmp -s filter.rgba reference.rgba || fail "ffmpeg's frame through the installed filter differs from ornavel render"
echo "ok: ffmpeg -vf frei0r=vq_ornavel with the installed filter"

# The editors' descriptions: what the build wrote from the filter and its
# module, and Shotcut's filter folder whole.
cmp -s "$usr/share/kdenlive/effects/frei0r_vq_ornavel.xml" "$build/frei0r/generated/frei0r_vq_ornavel.xml" \
  || fail "the installed Kdenlive description is not the one the build wrote"
for file in meta.qml ui.qml vui.qml parameters.js; do
  [[ -s "$usr/share/shotcut/qml/filters/vq_ornavel/$file" ]] || fail "Shotcut's $file is not installed"
done
cmp -s "$usr/share/shotcut/qml/filters/vq_ornavel/parameters.js" "$build/frei0r/generated/parameters.js" \
  || fail "the installed parameters.js is not the one the build wrote"
echo "ok: the Kdenlive description and Shotcut's filter are installed"

# The OBS filter where OBS looks, with its texts, and the module where it
# looks for it (../../ornavel beside lib/<arch>/obs-plugins).
obs_plugin=$(find "$usr/lib" -path '*/obs-plugins/vq-ornavel.so' | head -1)
[[ -n $obs_plugin ]] || fail "the OBS filter is not installed under lib/<arch>/obs-plugins"
[[ -f "$(dirname "$obs_plugin")/../../ornavel/VQOrnavel.so" ]] || fail "the OBS filter would not find the module"
[[ -s "$usr/share/obs/obs-plugins/vq-ornavel/locale/en-US.ini" ]] || fail "the OBS filter's texts are not installed"
echo "ok: the OBS filter and its texts are installed"
