#!/usr/bin/env bash
# Installs what is missing, builds and starts Meshmorph.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh release
program=build/release/bin/meshmorph
if [ ! -x "$program" ]; then
  echo "Built the image core; the Meshmorph window is not part of this build yet."
  exit 0
fi
exec "$program" "$@"
