#!/usr/bin/env bash
# Instructions per render block that the bridge adds around Halvion V3's process call, counted by callgrind
# on `aaxhost play` (repeatable on a loaded machine, unlike times). Usage: render-instructions.sh BUILD_DIR
# [BLOCK_SIZE...] (default 64 256). Prints, per block size, the render callback, the instrument's process,
# the bridge's difference and, of that, the stem channels' zeroing.
set -euo pipefail

build=$(realpath "${1:?usage: render-instructions.sh BUILD_DIR [BLOCK_SIZE...]}")
shift
[ $# -gt 0 ] || set -- 64 256
halvion="$build/juce-build/instruments/halvion-vst3/HalvionV3_artefacts/Release/VST3/Halvion V3.vst3/Contents/x86_64-linux/Halvion V3.so"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bundle="$work/VstPlugins/Halvion V3.vst3/Contents/x86_64-linux"
mkdir -p "$bundle"
ln -s "$halvion" "$bundle/Halvion V3.so"

# Calls of the functions whose name holds $2 (made from functions whose name holds $3), and the
# instructions spent in those calls, read from the raw profile (written with --compress-strings=no): each
# function's record starts "fn=NAME", each of its calls is "cfn=NAME", "calls=N ...", "POSITION COST".
calls_and_cost() {
  awk -v pattern="$2" -v caller="${3:-}" '
    /^fn=/ { inCaller = index($0, caller) > 0; next }
    /^cfn=/ { callee = inCaller && index($0, pattern) > 0; next }
    /^calls=/ { if (callee) { split(substr($0, 7), field, " "); calls += field[1]; take = 1 } next }
    take { cost += $NF; take = 0; callee = 0 }
    END { print calls + 0, cost + 0 }' "$1"
}

for size in "$@"; do
  out="$work/callgrind.$size"
  VANTREL_PROGRAMFILES_X64_DIR="$work" valgrind --tool=callgrind --compress-strings=no --compress-pos=no --callgrind-out-file="$out" \
    "$build/aaxhost/aaxhost" play "$build/hostbridge/hostbridge.so" "$work/take.wav" "$work/take.png" \
    --block "$size" > "$work/play.log" 2>&1 || { cat "$work/play.log" >&2; exit 1; }
  read -r blocks callback < <(calls_and_cost "$out" "HostBridge_RenderCallback")
  read -r _ instrument < <(calls_and_cost "$out" "thunk to juce::JuceVST3Component::process(")
  read -r _ zeroing < <(calls_and_cost "$out" "memset" "CFakeHostVST3::Process(")
  echo "block $size: $blocks blocks; per block: callback $((callback / blocks)), instrument $((instrument / blocks)), bridge $(((callback - instrument) / blocks)), of which memset (the stems' zeroing) $((zeroing / blocks))"
done
