#!/usr/bin/env bash
# The Debian package made from a build tree, as a user gets it: its files, its
# fields, lintian's verdict, and the unpacked plug-ins and renderer at work, loaded
# from a temporary root by the test host (VST3, LV2 and CLAP) and run.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"   # the plug-in's settings and presets stay here
mkdir -p "$HOME"

fail() { echo "package test: $*" >&2; exit 1; }

if ! bash "$root/tools/package/assemble.sh" "$build" "$work/out" > "$work/assemble.log" 2>&1; then
  cat "$work/assemble.log"
  fail "the package was not made"
fi
deb="$(ls "$work"/out/vovuza_*.deb)"
echo "package: $(basename "$deb")"

# Its files, and which of them are executable.
expected_files="/usr/bin/vovuza-render
/usr/lib/clap/Vovuza.clap
/usr/lib/lv2/Vovuza.lv2/dsp.ttl
/usr/lib/lv2/Vovuza.lv2/libVovuza.so
/usr/lib/lv2/Vovuza.lv2/manifest.ttl
/usr/lib/lv2/Vovuza.lv2/presets.ttl
/usr/lib/lv2/Vovuza.lv2/ui.ttl
/usr/lib/vst3/Vovuza.vst3/Contents/Resources/moduleinfo.json
/usr/lib/vst3/Vovuza.vst3/Contents/x86_64-linux/Vovuza.so
/usr/share/doc/vovuza/changelog.Debian.gz
/usr/share/doc/vovuza/copyright
/usr/share/man/man1/vovuza-render.1.gz"
files="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | LC_ALL=C sort)"
diff <(echo "$expected_files") <(echo "$files") || fail "the package's files differ from the list above"
executables="$(dpkg-deb -c "$deb" | awk '$1 ~ /^-..x/ { sub(/^\./, "", $6); print $6 }')"
[ "$executables" = /usr/bin/vovuza-render ] || fail "executable files: $executables"
echo "files: as expected ($(wc -l <<<"$files") files)"

# Its fields: the version is the project's with a Debian revision, the name says so,
# the dependencies were computed from the binaries.
upstream="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
version="$(dpkg-deb -f "$deb" Version)"
[ "${version%-*}" = "$upstream" ] || fail "version $version does not match the project's $upstream"
[ "$(basename "$deb")" = "vovuza_${version}_$(dpkg --print-architecture).deb" ] || fail "file name $(basename "$deb")"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libstdc++6 libsndfile1 libebur128-1 libfreetype6; do
  grep -q "\\b$library (>= " <<<"$depends" || fail "Depends lacks $library: $depends"
done
echo "depends: $depends"

# lintian: no error, and no warning but the ones the README explains.
kept_warnings="initial-upload-closes-no-bugs"
grep -q '^E: ' "$work/assemble.log" && { grep '^[EW]: ' "$work/assemble.log"; fail "lintian reports errors"; }
while read -r tag; do
  [ -z "$tag" ] && continue
  grep -qx "$tag" <<<"$kept_warnings" || fail "lintian warns $tag, which the README does not explain"
done < <(sed -n 's/^W: [^ ]* \([^ ]*\).*/\1/p' "$work/assemble.log")
echo "lintian: $(grep -c '^W: ' "$work/assemble.log" || true) kept warning(s), no error"

# The copyright file carries the AGPL's full text and names the bundled parts.
copyright="$work/copyright"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/vovuza/copyright > "$copyright"
while IFS= read -r line; do
  [ -z "$line" ] && continue
  grep -qF -- " $line" "$copyright" || fail "the copyright file lacks the licence's line: $line"
done < "$root/LICENSE"
for part in "Raw Material Software" "Steinberg Media Technologies" "Steve Harris, David Robillard" "License: AGPL-3+"; do
  grep -qF "$part" "$copyright" || fail "the copyright file does not name $part"
done

# Unpacked into a temporary root, the plug-ins load in the test host and the renderer runs.
dpkg -x "$deb" "$work/root"
"$build/vovuza_probe" "$work/root/usr/lib/vst3/Vovuza.vst3" > "$work/vst3.txt" || { cat "$work/vst3.txt"; fail "the VST3 does not load"; }
"$build/vovuza_probe" "$work/root/usr/lib/lv2/Vovuza.lv2" > "$work/lv2.txt" || { cat "$work/lv2.txt"; fail "the LV2 does not load"; }
grep -q "^Binary:  $work/root/usr/lib/lv2/Vovuza.lv2/libVovuza.so$" "$work/lv2.txt" || fail "the LV2 ran from elsewhere"
"$build/vovuza_probe" "$work/root/usr/lib/clap/Vovuza.clap" > "$work/clap.txt" || { cat "$work/clap.txt"; fail "the CLAP does not load"; }
grep -q "^File:    $work/root/usr/lib/clap/Vovuza.clap " "$work/clap.txt" || fail "the CLAP ran from elsewhere"
tail -n 2 "$work/vst3.txt" "$work/lv2.txt" "$work/clap.txt"
printed="$("$work/root/usr/bin/vovuza-render" --version)" || fail "vovuza-render --version failed"
[ "$printed" = "vovuza-render $upstream" ] || fail "vovuza-render --version printed: $printed"
echo "$printed"
"$work/root/usr/bin/vovuza-render" --bundle "$work/root/usr/lib/vst3/Vovuza.vst3" --list-params > "$work/params.txt" \
  || fail "the unpacked vovuza-render cannot list the unpacked plug-in's parameters"
grep -q '^ *output ' "$work/params.txt" || { cat "$work/params.txt"; fail "the parameter list lacks output"; }

# The manual page carries every option --help lists, and nothing of an older list.
page="$(zcat "$work/root/usr/share/man/man1/vovuza-render.1.gz" | sed 's/\\-/-/g')"
options="$("$work/root/usr/bin/vovuza-render" --help | grep -oE '^  (-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+')"
[ "$(echo "$options" | wc -l)" -ge 20 ] || fail "--help lists only $(echo "$options" | wc -l) options"
for option in $options; do
  grep -qF -- "$option" <<< "$page" || fail "the manual page lacks $option"
done
grep -qF "hf_freq=8 kHz" <<< "$page" && fail "the manual page still says hf_freq=8 kHz is refused"
echo "manual page: all $(echo "$options" | wc -l) options of --help"
echo "package test: passed"
