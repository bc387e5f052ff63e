#!/usr/bin/env bash
# Fails when a tracked C++ source or header no longer follows .clang-format, naming every line that
# clang-format 14 (Debian 12's) would change. Fix with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
