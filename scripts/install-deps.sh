#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and run Resonida.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source fonts-lato
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libgl-dev libgtk-3-dev libcurl4-openssl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libfftw3-dev
    liblilv-dev lv2-dev
    xvfb xauth
    clang libclang-rt-14-dev
    g++-aarch64-linux-gnu python3
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${packages[@]}"
