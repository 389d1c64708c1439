#!/usr/bin/env bash
# The Windows zip as users get it: made by CPack from this build tree, holding
# exactly VQOrnavel.dll and README.txt at its top; the DLL in it exports the
# two entry points, imports only system DLLs and carries the property list,
# and the text names the version and the plug-in folder.
#
# Usage: WindowsZipTest.sh BUILD_DIR EXPORTS_TEST OBJDUMP WORK_FOLDER
source "$(dirname "${BASH_SOURCE[0]}")/../support/ShellTest.sh"

build=$1
exports_test=$2
objdump=$3
work=$4

enter_work_folder "$work" unpacked
cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$work/packages" >"$work/cpack.log" 2>&1 \
  || fail "cpack: $(cat "$work/cpack.log")"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
zip="$work/packages/VQOrnavel-$version-windows-x64.zip"
[[ -f $zip ]] || fail "no $zip; cpack made: $(ls "$work/packages")"

listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[[ $listing == "README.txt VQOrnavel.dll " ]] || fail "the zip holds: $listing"
unzip -q "$zip" -d "$work/unpacked"

python3 "$exports_test" --dll "$work/unpacked/VQOrnavel.dll" --objdump "$objdump" --pipl "$build/bin/VQOrnavel.pipl" \
  || fail "the zipped DLL"
grep -q "^VQ Ornavel $version for Windows" "$work/unpacked/README.txt" || fail "README.txt names no version"
grep -q "plug-in folder" "$work/unpacked/README.txt" || fail "README.txt says nowhere where the DLL goes"
grep -q $'\r$' "$work/unpacked/README.txt" || fail "README.txt has no Windows line ends"
echo "ok: $(basename "$zip"): $listing"
