#!/usr/bin/env bash
# Configures and builds into build/ (Release, Ninja, ccache). Extra arguments name targets.
set -euo pipefail
cd "$(dirname "$0")/.."

# Paths relative to the checkout let ccache reuse objects across clones of the project.
export CCACHE_BASEDIR="$PWD"
# The tests' precompiled headers: ccache may reuse what compiled against one as long as its macros and
# times do not count.
export CCACHE_SLOPPINESS=pch_defines,time_macros
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if (($#)); then
    cmake --build build --target "$@"
else
    cmake --build build
fi
