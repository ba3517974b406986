#!/usr/bin/env bash
# Builds the Debian package build/vovuza_<version>_<arch>.deb with Debian's own tools:
# the plug-in as VST3 (/usr/lib/vst3/Vovuza.vst3), LV2 (/usr/lib/lv2/Vovuza.lv2) and
# CLAP (/usr/lib/clap/Vovuza.clap),
# vovuza-render (/usr/bin) with its manual page, and the copyright file and
# changelog. Sets up the machine and builds what the package holds, then
# tools/package/assemble.sh makes the package and checks it with lintian.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VOVUZA_BUILD_DIR:-$root/build}"

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Vovuza_VST3 Vovuza_LV2 Vovuza_CLAP vovuza-render -j "$(nproc)"
bash "$root/tools/package/assemble.sh" "$build" "$build"
