#!/usr/bin/env bash
# Sets up the machine, builds Vovuza.vst3 and vovuza-render, installs the plug-in for
# the current user in ~/.vst3 and the render tool in ~/.local/bin, loads the installed
# copy in a small VST3 host to show that it works, and ends by rendering the demo.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VOVUZA_BUILD_DIR:-$root/build}"
demo="${VOVUZA_DEMO_DIR:-$HOME/Vovuza-demo}"

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Vovuza_VST3 vovuza_probe vovuza-render -j "$(nproc)"

bundle="$(find "$build" -path '*VST3/Vovuza.vst3' -type d -prune | head -n 1)"
dest="$HOME/.vst3"
mkdir -p "$dest"
rm -rf "$dest/Vovuza.vst3"
cp -R "$bundle" "$dest/"
echo "Installed $dest/Vovuza.vst3"

bin="$HOME/.local/bin"
mkdir -p "$bin"
install -m 755 "$build/vovuza-render" "$bin/vovuza-render"
echo "Installed $bin/vovuza-render"

"$build/vovuza_probe" "$dest/Vovuza.vst3"

echo
"$bin/vovuza-render" --bundle "$dest/Vovuza.vst3" --demo "$demo"
echo
echo "Demo written to $demo: vovuza-demo-input.wav, vovuza-demo-output.wav and vovuza-demo.png"
case ":$PATH:" in
  *":$bin:"*) ;;
  *) echo "Note: $bin is not on your PATH; add it to run vovuza-render by name." ;;
esac
