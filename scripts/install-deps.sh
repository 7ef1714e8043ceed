#!/usr/bin/env bash
# Installs every Debian 12 package the project needs. Idempotent: when all are
# present it only asks dpkg and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git mold
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  libeigen3-dev liborocos-kdl-dev liburdfdom-dev liburdfdom-headers-dev
  libconsole-bridge-dev libtinyxml2-dev libtinyxml-dev libnlopt-dev libnlopt-cxx-dev
  libzstd-dev zstd libreaderwriterqueue-dev libfmt-dev
  libboost-dev libboost-system-dev libcrypto++-dev nlohmann-json3-dev libssl-dev
  libassimp-dev libopencv-dev libcurl4-openssl-dev libsdl2-dev
  qtbase5-dev libqt5charts5-dev libqt5opengl5-dev libgl-dev
  xvfb xauth clang-format libgl1-mesa-dri iproute2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
