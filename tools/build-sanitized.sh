#!/usr/bin/env bash
# Builds the test executables that link the plug-in's code again with clang's sanitizers and runs
# them. build-asan/: AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, with the
# state, manifest and packet log fuzzers. build-rtsan/: RealtimeSanitizer on the audio path, with
# JUCE's debug checks on for the editor stress test, which is built there on the same JUCE. Any
# report fails the run.
#
# usage: build-sanitized.sh [build|test]    (default: both, the builds first)
set -euo pipefail
cd "$(dirname "$0")/.."

# Paths relative to the checkout let ccache reuse objects across clones of the project.
export CCACHE_BASEDIR="$PWD"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
# Reports name functions and lines only with clang's own symbolizer on the path.
export PATH="/usr/lib/llvm-22/bin:$PATH"
export UBSAN_OPTIONS="print_stacktrace=1"
# The one report from a library that is not ours; the file says why.
export ASAN_OPTIONS="suppressions=$PWD/tools/asan-suppressions.txt"

configure() # build directory, sanitizers, further cache settings
{
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
        -DLINEBIRD_SANITIZE="$2" "${@:3}" >/dev/null
}

build() {
    configure build-asan address,undefined
    cmake --build build-asan --parallel "$jobs" --target linebird_sanitized_tests
    configure build-rtsan realtime -DLINEBIRD_JUCE_DEBUG_CHECKS=ON
    cmake --build build-rtsan --parallel "$jobs" --target linebird_realtime_tests linebird_editor_stress
}

run_tests() {
    ctest --test-dir build-asan --output-on-failure -j2 -L 'sanitized|realtime'
    for figures in build-asan/test-artefacts/{state,manifest,packet-log}-fuzzer.txt; do
        if [[ -f $figures ]]; then
            cat "$figures"
        fi
    done
    ctest --test-dir build-rtsan --output-on-failure -j2 -L 'realtime|debug_checks'
}

case "${1:-all}" in
    build) build ;;
    test) run_tests ;;
    all) build && run_tests ;;
    *) echo "usage: $0 [build|test]" >&2 && exit 2 ;;
esac
