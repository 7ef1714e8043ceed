#!/usr/bin/env bash
# Installs the dependencies, builds the host and the plug-in, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DKESTROVA_BUILD_TESTS=OFF
# Without arguments the main job runs: the host application loads the plug-in and
# creates, starts and reports a simulated Panda through "Create Robot Stream";
# then the motion demo moves a simulated Panda and plots its joints. With
# arguments the host application runs them (e.g. --list).
if [ $# -eq 0 ]; then
  build/bin/kestrova --run "Robotics.CreateRobotStream" --set robotType="Franka Emika Panda" --set streamType=0
  exec build/bin/kestrova-motion-demo build/motion-demo.png
fi
exec build/bin/kestrova "$@"
