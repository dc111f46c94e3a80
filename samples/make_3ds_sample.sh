#!/usr/bin/env bash
# Rebuilds samples/crate.3ds and samples/crate.bmp with the 3D Studio fixture writer.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
cmake --build "$build" --target make_3ds_sample
"$build/bin/make_3ds_sample" samples
echo "wrote samples/crate.3ds samples/crate.bmp"
