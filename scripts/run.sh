#!/usr/bin/env bash
# Sets up everything and runs Brilvane. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DBRILVANE_BUILD_TESTS=OFF -DBRILVANE_BUILD_BENCH=OFF
exec build/brilvane "$@"
