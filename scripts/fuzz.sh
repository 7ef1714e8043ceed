#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang-14 and runs one:
#   scripts/fuzz.sh <harness> <seconds> [extra libFuzzer arguments]
# The corpus starts from fuzz/<harness>/corpus and grows in fuzz-out/<harness>.
set -euo pipefail
cd "$(dirname "$0")/.."
harness=$1
seconds=$2
shift 2
scripts/install-deps.sh
fuzzdir=${KESTROVA_FUZZ_BUILD_DIR:-build-fuzz}
CC=clang-14 CXX=clang++-14 scripts/build.sh "$fuzzdir" -DKESTROVA_BUILD_FUZZ=ON -DKESTROVA_BUILD_TESTS=OFF \
  -DKESTROVA_BUILD_GUI=OFF -DKESTROVA_SANITIZE=address
mkdir -p "fuzz-out/$harness"
seed=()
for dir in fuzz/*/corpus; do
  if [ "$(basename "$(dirname "$dir")")" = "$harness" ]; then seed=("$dir"); fi
done
exec "$fuzzdir"/fuzz/"$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$@" \
  "fuzz-out/$harness" "${seed[@]}"
