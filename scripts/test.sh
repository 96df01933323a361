#!/usr/bin/env bash
# Installs what the build needs, then builds and runs the test suite three times: a normal build, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, and a ThreadSanitizer build of the engine.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"

# One virtual display for every GUI test of the run, unless there is a display already: one X server
# per test process races under load. It must not reset when its last client leaves, or it turns away
# the clients that connect meanwhile.
start_display() {
  [ -n "${DISPLAY:-}" ] && return
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$number_file" >/dev/null 2>&1 &
  display_pid=$!
  trap 'kill "$display_pid" 2>/dev/null; wait "$display_pid" 2>/dev/null' EXIT
  for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
  done
  if [ ! -s "$number_file" ]; then
    echo "the virtual display did not start; the GUI tests will fail" >&2
  else
    export DISPLAY=":$(head -n 1 "$number_file")"
    echo "virtual display $DISPLAY"
  fi
  rm -f "$number_file"
}
start_display

# The JUCE-made instruments and peer host are built uninstrumented with the same flags in every
# configuration: ccache compiles them once per run.
export CCACHE_BASEDIR="$root"

suite() {
  local name=$1
  shift
  echo "==== ${name} build ===="
  cmake -S "$root" -B "$root/build/$name" -G Ninja \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
  cmake --build "$root/build/$name" -j "$jobs"
  echo "==== ${name} tests ===="
  ctest --test-dir "$root/build/$name" -j "$jobs" --output-on-failure --timeout 300
}

# The optimized builds keep their full debug information but skip gcc's tracking of where each
# variable lives through the optimized code: a fifth of their compile time, for a debugger's view of
# optimized locals that nobody opens here. Reports keep their functions, files and lines.
untracked_variables=(-DCMAKE_C_FLAGS=-fno-var-tracking -DCMAKE_CXX_FLAGS=-fno-var-tracking)

suite release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_TESTS=ON -DVANTREL_BUILD_BENCHMARKS=ON \
  "${untracked_variables[@]}"
suite asan -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=address -DVANTREL_BUILD_BENCHMARKS=OFF
# The thread-heavy engine (log rings and flush task, singletons, downloads, install thread); the
# updater's window runs on one thread and is left to the two builds above.
suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_SANITIZE=thread -DVANTREL_BUILD_BENCHMARKS=OFF \
  -DVANTREL_BUILD_UPDATER=OFF "${untracked_variables[@]}"
# The fuzz targets (clang's libFuzzer with AddressSanitizer + UndefinedBehaviorSanitizer), 25 s each.
echo "==== fuzz build ===="
cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_SANITIZE=address -DVANTREL_BUILD_FUZZERS=ON \
  -DVANTREL_BUILD_BENCHMARKS=OFF -DVANTREL_BUILD_UPDATER=OFF
cmake --build "$root/build/fuzz" -j "$jobs" --target SetChunkFuzz MidiPacketsFuzz
echo "==== fuzz runs ===="
fuzz() {
  mkdir -p "$root/build/fuzz/corpus/$1"
  # The sanitizer runtime is a shared library here, loaded after the C++ runtime.
  ASAN_OPTIONS=verify_asan_link_order=0 "$root/build/fuzz/fuzz/$1" -max_total_time=25 -max_len=4096 -print_final_stats=1 \
    "$root/build/fuzz/corpus/$1" > "$root/build/fuzz/$1.log" 2>&1
}
# A fuzzer is one process: the two run side by side, each on a core of its own for its full time.
fuzzers=(SetChunkFuzz MidiPacketsFuzz)
fuzz_pids=()
for fuzzer in "${fuzzers[@]}"; do
  fuzz "$fuzzer" &
  fuzz_pids+=($!)
done
failed=0
for i in "${!fuzzers[@]}"; do
  if ! wait "${fuzz_pids[$i]}"; then
    tail -n 60 "$root/build/fuzz/${fuzzers[$i]}.log"
    failed=1
  fi
  grep -E '^stat::number_of_executed_units' "$root/build/fuzz/${fuzzers[$i]}.log" || true
done
exit "$failed"
