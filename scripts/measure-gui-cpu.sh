#!/usr/bin/env bash
# CPU use of the host application with its window: starts `kestrova --gui ARGS...`
# on a virtual display (Mesa's software renderer), waits SETTLE seconds (5) after
# start-up, then reports the CPU time the process and its GUI thread spend over
# SPAN seconds (5), in % of one core. Meant for a Release tree, e.g.
#   scripts/measure-gui-cpu.sh build-bench --run Robotics.CreateRobotStream \
#     --set "robotType=Franka Emika Panda" --set streamType=0 --panel
# Usage: scripts/measure-gui-cpu.sh BUILD_DIR [kestrova arguments...]
set -euo pipefail
build=$(cd "$1" && pwd); shift
settle=${SETTLE:-5}; span=${SPAN:-5}
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 KESTROVA_SETTINGS_DIR=$(mktemp -d)
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/kestrova" --gui "$@" >/dev/null 2>&1 &
runner=$!
pid=""
for _ in $(seq 100); do
  pid=$(pgrep -n -f "^$build/bin/kestrova --gui" || true)
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || { echo "kestrova did not start"; exit 1; }
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "$1"; }
sleep "$settle"
p0=$(cpu /proc/$pid/stat); t0=$(cpu /proc/$pid/task/$pid/stat); w0=$(date +%s.%N)
sleep "$span"
p1=$(cpu /proc/$pid/stat); t1=$(cpu /proc/$pid/task/$pid/stat); w1=$(date +%s.%N)
kill "$pid"; wait "$runner" 2>/dev/null || true
awk -v p=$((p1 - p0)) -v t=$((t1 - t0)) -v w0="$w0" -v w1="$w1" -v hz="$ticks" \
  'BEGIN { printf "process %.0f %%, GUI thread %.0f %% of one core over %.1f s\n", 100 * p / hz / (w1 - w0), 100 * t / hz / (w1 - w0), w1 - w0 }'
