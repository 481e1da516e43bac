#!/usr/bin/env bash
# One step for a newcomer: install what is needed, build every format in
# Release, install the LV2 and VST3 bundles for this user and start the
# Standalone application.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RESONIDA_BUILD_DIR:-$root/build}"
artefacts="$build/Resonida_artefacts/Release"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

mkdir -p "$HOME/.lv2" "$HOME/.vst3"
rm -rf "$HOME/.lv2/Resonida.lv2" "$HOME/.vst3/Resonida.vst3"
cp -r "$artefacts/LV2/Resonida.lv2" "$HOME/.lv2/"
cp -r "$artefacts/VST3/Resonida.vst3" "$HOME/.vst3/"
echo "Installed Resonida.lv2 into ~/.lv2 and Resonida.vst3 into ~/.vst3"

if [ -n "${RESONIDA_NO_START:-}" ]; then
    exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display here; start the Standalone application later with: $artefacts/Standalone/Resonida"
    exit 0
fi
exec "$artefacts/Standalone/Resonida"
