#!/usr/bin/env bash
# Installs the dependencies, builds the host and the plug-in, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DKESTROVA_BUILD_TESTS=OFF
# Without arguments the main job is the motion demo on a simulated Panda; with
# arguments the host application runs them (e.g. --list).
if [ $# -eq 0 ]; then exec build/bin/kestrova-motion-demo build/motion-demo.png; fi
exec build/bin/kestrova "$@"
