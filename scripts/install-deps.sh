#!/usr/bin/env bash
# Installs the Debian packages needed to build and test orvo, when missing:
# g++ builds the tool; clang-19 (with its libFuzzer runtime) builds the fuzz
# targets and clang-tidy-19 lints.
# Runs `apt-get update` once, only if something has to be installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libyaml-cpp-dev nlohmann-json3-dev libcurl4-openssl-dev libfmt-dev
  libgtest-dev libgmock-dev
  generate-ninja
  clang-19 libclang-rt-19-dev clang-tidy-19 time
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing missing packages: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
