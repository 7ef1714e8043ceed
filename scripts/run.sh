#!/usr/bin/env bash
# Installs the dependencies, builds the host and the plug-in, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DKESTROVA_BUILD_TESTS=OFF
# Without arguments the main job runs: the host application loads the plug-in and
# creates, starts and reports a simulated Panda through "Create Robot Stream";
# the motion demo moves a simulated Panda and plots its joints; then the host's
# window opens with a simulated Panda created through the "Create Robot Stream"
# panel and shown in "Manage Robot Stream". Without a display the window is
# drawn on a virtual one (Xvfb) and written to a picture instead.
# With arguments the host application runs them (e.g. --list).
if [ $# -eq 0 ]; then
  build/bin/kestrova --run "Robotics.CreateRobotStream" --set robotType="Franka Emika Panda" --set streamType=0
  demo=0
  build/bin/kestrova-motion-demo build/motion-demo.png || demo=$?
  window=(--gui --run "Robotics.CreateRobotStream" --set robotType="Franka Emika Panda" --set streamType=0 --panel)
  gui=0
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    build/bin/kestrova "${window[@]}" || gui=$?
  else
    LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x800x24" \
      build/bin/kestrova "${window[@]}" --screenshot build/manage-robot-stream.png || gui=$?
  fi
  [ "$demo" -ne 0 ] && exit "$demo"
  exit "$gui"
fi
exec build/bin/kestrova "$@"
