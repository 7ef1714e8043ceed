#!/usr/bin/env bash
# Builds with ThreadSanitizer and runs the threaded tests (or the ctest arguments given).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build-tsan -DKESTROVA_SANITIZE=thread -DKESTROVA_BUILD_TESTS=ON
# Races inside system libraries built without ThreadSanitizer (Mesa's software
# renderer) are listed in scripts/tsan.supp; a report in our own code still fails the run.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}:suppressions=$PWD/scripts/tsan.supp"
cd build-tsan
if [ $# -eq 0 ]; then set -- -L threading; fi
../scripts/loopback-only.sh ctest --output-on-failure -j "${KESTROVA_JOBS:-$(nproc)}" "$@"
