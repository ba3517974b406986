#!/usr/bin/env bash
# Sets up the machine, builds Vovuza.vst3, Vovuza.lv2, Vovuza.clap and vovuza-render,
# installs the plug-in for the current user in ~/.vst3, ~/.lv2 and ~/.clap and the
# render tool in ~/.local/bin, loads the installed copies in a small host (VST3, LV2,
# then CLAP) to show that they work, and ends by rendering the demo.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VOVUZA_BUILD_DIR:-$root/build}"
demo="${VOVUZA_DEMO_DIR:-$HOME/Vovuza-demo}"

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Vovuza_VST3 Vovuza_LV2 Vovuza_CLAP vovuza_probe vovuza-render -j "$(nproc)"

# Replaces the user's copy of a bundle in a plug-in folder.
install_bundle() {
  local bundle="$1" dest="$2"
  if [ ! -d "$bundle" ] || [ -z "$(basename "$bundle")" ]; then
    echo "install: the built bundle for $dest was not found in $build" >&2
    exit 1
  fi
  mkdir -p "$dest"
  rm -rf "${dest:?}/$(basename "$bundle")"
  cp -R "$bundle" "$dest/"
  echo "Installed $dest/$(basename "$bundle")"
}
install_bundle "$(find "$build" -path '*VST3/Vovuza.vst3' -type d -prune | head -n 1)" "$HOME/.vst3"
install_bundle "$(find "$build" -path '*LV2/Vovuza.lv2' -type d -prune | head -n 1)" "$HOME/.lv2"
clap="$(find "$build" -path '*CLAP/Vovuza.clap' -type f | head -n 1)"
if [ -z "$clap" ]; then
  echo "install: the built Vovuza.clap was not found in $build" >&2
  exit 1
fi
mkdir -p "$HOME/.clap"
install -m 644 "$clap" "$HOME/.clap/Vovuza.clap"
echo "Installed $HOME/.clap/Vovuza.clap"

bin="$HOME/.local/bin"
mkdir -p "$bin"
install -m 755 "$build/vovuza-render" "$bin/vovuza-render"
echo "Installed $bin/vovuza-render"

"$build/vovuza_probe" "$HOME/.vst3/Vovuza.vst3"
echo
"$build/vovuza_probe" "$HOME/.lv2/Vovuza.lv2"
echo
"$build/vovuza_probe" "$HOME/.clap/Vovuza.clap"

echo
"$bin/vovuza-render" --bundle "$HOME/.vst3/Vovuza.vst3" --demo "$demo"
echo
echo "Demo written to $demo: vovuza-demo-input.wav, vovuza-demo-output.wav and vovuza-demo.png"
case ":$PATH:" in
  *":$bin:"*) ;;
  *) echo "Note: $bin is not on your PATH; add it to run vovuza-render by name." ;;
esac
