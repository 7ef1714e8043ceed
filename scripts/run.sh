#!/usr/bin/env bash
# Installs the dependencies, builds the host and the plug-in, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DKESTROVA_BUILD_TESTS=OFF
# Without arguments the main job lists what the host loaded and the algorithms it offers.
if [ $# -eq 0 ]; then set -- --list; fi
exec build/bin/kestrova "$@"
