#!/usr/bin/env bash
# Builds the optimised tarnwick-info (the release preset: no sanitizers, no
# tests) and installs it into PREFIX/bin, by default ~/.local/bin.
# Usage: tools/install-info.sh [PREFIX]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
prefix=${1:-$HOME/.local}

bash tools/setup.sh
mkdir -p build
cmake --preset release >build/release-configure.log 2>&1 || { tail -n 40 build/release-configure.log; exit 1; }
cmake --build --preset release -j"${TARNWICK_JOBS:-$(nproc)}" >build/release-build.log 2>&1 || { tail -n 40 build/release-build.log; exit 1; }
cmake --install build/release --prefix "$prefix" >build/release-install.log 2>&1 || { tail -n 20 build/release-install.log; exit 1; }

installed=$(cd "$prefix/bin" && pwd)/tarnwick-info
echo "install-info: $installed"
case ":$PATH:" in
*":$(dirname "$installed"):"*) ;;
*) echo "install-info: $(dirname "$installed") is not on PATH; add it, e.g. export PATH=\"$(dirname "$installed"):\$PATH\"" ;;
esac
