#!/bin/sh
# `kestrova --run Robotics.CreateRobotStream` with a robot's address given on the
# command line ("Stream Properties/ip"), on loopback only:
#  - a UR5e state stream against the loopback controller simulator connects to
#    the given address and runs;
#  - a Panda state stream (no Panda answers on loopback) and a UR5e state stream
#    whose address has no controller (a closed loopback port) end the run with a
#    non-zero exit and the reason.
# Usage: stream-properties-command-line.sh KESTROVA UR_CONTROLLER_SIMULATOR
set -u
kestrova=$1
simulator=$2
work=$(mktemp -d)
simulatorPid=
cleanup() {
	if [ -n "$simulatorPid" ]; then
		kill "$simulatorPid" 2>/dev/null
		wait "$simulatorPid" 2>/dev/null
	fi
	rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
	echo "FAILED: $*"
	failures=$((failures + 1))
}

# Runs kestrova with the robot type, stream type 1 (state) and address; output in $work/out.
run() {
	"$kestrova" --run Robotics.CreateRobotStream --set "robotType=$1" --set streamType=1 \
		--set "Stream Properties/ip=$2" >"$work/out" 2>&1
	code=$?
	cat "$work/out"
	return $code
}

# The simulator takes the controller's standard ports on 127.0.0.1; another run
# may still hold them for a moment, so it gets a few tries.
for attempt in 1 2 3 4 5 6 7 8 9 10; do
	"$simulator" --standard-ports >"$work/simulator" 2>&1 &
	simulatorPid=$!
	for tick in $(seq 1 100); do
		grep -q "UR controller simulator" "$work/simulator" && break
		kill -0 "$simulatorPid" 2>/dev/null || break
		sleep 0.1
	done
	grep -q "UR controller simulator" "$work/simulator" && break
	wait "$simulatorPid" 2>/dev/null
	simulatorPid=
	sleep 1
done
if [ -z "$simulatorPid" ]; then
	cat "$work/simulator"
	fail "the UR controller simulator did not start on the standard ports"
else
	cat "$work/simulator"
	if run "Universal Robots UR5e" 127.0.0.1; then
		grep -q "Connecting to the UR robot at the IP address 127.0.0.1" "$work/out" ||
			fail "UR5e: the stream did not use the given address"
		grep -q "(stream running); published an item at" "$work/out" || fail "UR5e: the stream did not run"
	else
		fail "UR5e against the simulator: exit $code"
	fi
fi

if run "Franka Emika Panda" 127.0.0.1; then
	fail "Panda without a robot: exit 0"
else
	grep -q "The stream '.*' did not start: Could not connect to the Franka robot at the IP address 127.0.0.1" "$work/out" ||
		fail "Panda without a robot: no reason given"
fi

# No controller listens on 127.0.0.2 (the simulator takes 127.0.0.1 only).
if run "Universal Robots UR5e" 127.0.0.2; then
	fail "UR5e at a closed port: exit 0"
else
	grep -q "The stream '.*' did not start: Could not connect to the UR robot at the IP address 127.0.0.2" "$work/out" ||
		fail "UR5e at a closed port: no reason given"
fi

exit $failures
