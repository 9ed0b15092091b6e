#!/usr/bin/env bash
# Configures and builds everything into build/ (binaries in build/bin/).
# ZEMBRA_WERROR=ON makes warnings in the project's own code stop the build (tests and CI).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DZEMBRA_WERROR="${ZEMBRA_WERROR:-OFF}" >/dev/null
cmake --build build -j"$(nproc)"
