#!/usr/bin/env bash
# Checks the sources' formatting, builds everything and runs every test through ctest, then the
# sanitizer builds of the tests and the state fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh
bash tools/check-format.sh
bash tools/build.sh
ctest --test-dir build --output-on-failure -j2
bash tools/build-sanitized.sh
