#!/usr/bin/env bash
# Installs the dependencies, builds the host and the plug-in, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DKESTROVA_BUILD_TESTS=OFF
exec build/bin/kestrova "$@"
