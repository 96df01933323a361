#!/usr/bin/env bash
# The main job: installs what the build needs, builds, and runs one real update. A local resources
# server offers release 2.0 of a sample product; the updater downloads its installer in a window (on a
# virtual display when there is none), installs it silently, and starts the installed product.
# Then the host bridge: the "vst3" kind of hostbridge with the sample instrument Halvion V3 installed
# beside it, loaded by the test AAX host, which plays a phrase through it into a WAV file and a picture.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/demo"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target updater resources-server hostbridge aaxhost juce_build

work=$(mktemp -d /tmp/vantrel-demo-XXXXXX)
trap 'kill "${server_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
release="$work/releases/soft/VANTREL-DEMO/windows"
product_folder="$work/Program Files/Vantrel Demo"
mkdir -p "$release" "$product_folder" "$work/Downloads"

cat > "$release/release.json" <<JSON
{"product_sku": "VANTREL-DEMO", "name": "Vantrel Demo", "version": "2.0",
 "resources_site_link": "http://127.0.0.1/demo", "platform_min_version": "6.1"}
JSON
# The installer writes the product's program; the padding makes the download take a few seconds.
cat > "$release/VantrelDemoSetup.sh" <<INSTALLER
#!/bin/sh
echo "  installer: running with arguments: \$*"
cat > "$product_folder/vantrel-demo" <<'PRODUCT'
#!/bin/sh
echo "  product: Vantrel Demo 2.0 started (process \$\$) with arguments: \$*"
PRODUCT
chmod +x "$product_folder/vantrel-demo"
exit 0
# $(head -c 3000000 /dev/zero | tr '\0' 'x')
INSTALLER

"$build/servers/resources-server" "$work/releases" 0 1000000 > "$work/server.out" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/server.out" ] && break; sleep 0.1; done
server=$(head -n 1 "$work/server.out")
echo "Resources server: $server, offering Vantrel Demo 2.0"

export VANTREL_DOWNLOADS_DIR="$work/Downloads"
command=("$build/updater/updater" --product-sku VANTREL-DEMO --server "$server"
         -- "$product_folder/vantrel-demo" --opened-by-updater)
echo "Running: updater --product-sku VANTREL-DEMO --server $server -- \"$product_folder/vantrel-demo\" --opened-by-updater"
status=0
if [ -n "${DISPLAY:-}" ]; then
  "${command[@]}" | grep -v '^LOG \|^####' || status=${PIPESTATUS[0]}
else
  xvfb-run -a "${command[@]}" | grep -v '^LOG \|^####' || status=${PIPESTATUS[0]}
fi
echo "Updater and product ended with exit code $status"
updater_ok=0
[ "$status" -eq 0 ] && [ -x "$product_folder/vantrel-demo" ] && updater_ok=1

# The instrument where the library finds it: "x64/Halvion V3.vst3" beside the library.
library_folder="$build/demo-hostbridge"
output="$build/demo-output"
rm -rf "$library_folder"
mkdir -p "$library_folder/x64" "$output"
cp "$build/hostbridge/hostbridge.so" "$library_folder/"
cp -r "$build/juce-build/instruments/halvion-vst3/HalvionV3_artefacts/Release/VST3/Halvion V3.vst3" "$library_folder/x64/"
echo "Host bridge: $library_folder/hostbridge.so hosting $library_folder/x64/Halvion V3.vst3"
echo "Running: aaxhost play hostbridge.so halvion-phrase.wav halvion-phrase.png --automate 0=0.3:1"
"$build/aaxhost/aaxhost" play "$library_folder/hostbridge.so" "$output/halvion-phrase.wav" \
  "$output/halvion-phrase.png" --automate 0=0.3:1 | grep -E '^(Played|WAV|PNG)'
[ "$updater_ok" -eq 1 ] && [ -s "$output/halvion-phrase.wav" ] && [ -s "$output/halvion-phrase.png" ]
