#!/usr/bin/env bash
# Installs what is missing, builds the program and starts Meshmorph. Without a display the
# program says so in one line and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if [ ! -f build/release/build.ninja ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build/release -j "$(nproc)" --target meshmorph
exec build/release/bin/meshmorph "$@"
