#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: on the optimised build and on a
# build with AddressSanitizer and UndefinedBehaviorSanitizer. Any failure or finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)
status=0
for flavour in release sanitize; do
  ./scripts/build.sh "$flavour"
  echo "== tests on the $flavour build"
  ctest --test-dir "build/$flavour" -j "$jobs" --output-on-failure --timeout 600 || status=1
done
exit $status
