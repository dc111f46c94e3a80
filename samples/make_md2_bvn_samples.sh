#!/usr/bin/env bash
# Rebuilds samples/gem.md2, gem.pcx, box.bvn and box.pcx with the MD2 and Borvin fixture writers.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
cmake --build "$build" --target make_md2_bvn_samples
"$build/bin/make_md2_bvn_samples" samples
echo "wrote samples/gem.md2 samples/gem.pcx samples/box.bvn samples/box.pcx"
