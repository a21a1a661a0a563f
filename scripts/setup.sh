#!/usr/bin/env bash
# Installs the Debian packages a step needs; with no step, those of every step. Safe to run again:
# a step whose packages are all installed does nothing.
# Usage: scripts/setup.sh [build|win|clang|test|demo|package ...]
#   build    the native build (g++, the Linux backend's libraries, OpenSSL, GoogleTest)
#   win      the Windows build (mingw-w64, GoogleTest's sources)
#   clang    the asan and fuzz builds (clang and its sanitizer runtimes)
#   test     everything scripts/test.sh builds and runs: every build, Wine, a virtual display,
#            nginx and the proxy, the packaging tools, the benchmark helpers
#   demo     the native build, nginx and a Java runtime
#   package  the Windows installer package and Authenticode signing (wixl, osslsigncode)
set -euo pipefail

build=(
  cmake ninja-build g++                                         # native build
  googletest libgtest-dev                                       # tests (sources for the cross build)
  libx11-dev libxext-dev libxrandr-dev libcairo2-dev fonts-dejavu-core pkg-config  # Linux backend
  libssl-dev openssl                     # TLS, SHA-256, ECDSA; certificates and keys for the tests
)
win=(cmake ninja-build googletest g++-mingw-w64-x86-64-posix)  # Windows build
clang=(clang libclang-rt-14-dev)                                # sanitizers, fuzzers
package=(wixl msitools osslsigncode)     # the Windows installer package and Authenticode signing
demo=(
  "${build[@]}"
  nginx-light default-jdk-headless python3                      # update server and Java
)
test=(
  "${build[@]}" "${win[@]}" "${clang[@]}" "${package[@]}" "${demo[@]}"
  clang-format                                                  # the format check
  wine wine64                                                   # the Windows tests
  xvfb xcompmgr imagemagick x11-apps x11-utils                  # virtual display and screenshots
  squid winbind                                                 # a proxy and its logon
  curl strace hyperfine time                                    # scripted helpers and benchmarks
)

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(build win clang test demo package)
packages=()
for step in "${steps[@]}"; do
  case $step in
    build) packages+=("${build[@]}") ;;
    win) packages+=("${win[@]}") ;;
    clang) packages+=("${clang[@]}") ;;
    test) packages+=("${test[@]}") ;;
    demo) packages+=("${demo[@]}") ;;
    package) packages+=("${package[@]}") ;;
    *)
      echo "setup: unknown step '$step' (build, win, clang, test, demo or package)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
