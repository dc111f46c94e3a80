#!/usr/bin/env bash
# Converts every bundled sample and every 3DS and MD2 model of assimp-testmodels with vexo
# to .glb and .gltf and runs the Khronos glTF validator on each file: any error or warning
# fails. Exit status 77 (skipped) when node or the validator is missing.
# Usage: validate_models.sh VEXO VALIDATOR_MODULE_DIR SOURCE_DIR SCRATCH_DIR
set -euo pipefail
vexo=$1 validator=$2 source=$3 scratch=$4
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null; then
  echo "skipped: node is missing (Debian package nodejs), so the glTF validator cannot run"
  exit 77
fi
if [[ ! -f $validator/package.json ]]; then
  echo "skipped: the npm package gltf-validator is missing from $validator (scripts/install-deps installs it)"
  exit 77
fi
rm -rf "$scratch" && mkdir -p "$scratch"
shopt -s nullglob nocaseglob
samples=("$source"/samples/*.{3ds,md2,bvn})
corpus=(/usr/share/assimp/models/3DS/*.3ds /usr/share/assimp/models/MD2/*.md2)
((${#samples[@]})) || { echo "no samples in $source/samples"; exit 1; }
((${#corpus[@]})) || echo "note: the corpus is missing (Debian package assimp-testmodels); samples only"
files=()
convert() {  # NAME MODEL [OPTIONS...]
  local name=$1 model=$2
  shift 2
  for ext in glb gltf; do
    "$vexo" convert "$model" -o "$scratch/$name.$ext" "$@" >/dev/null
    files+=("$scratch/$name.$ext")
  done
}
for model in "${samples[@]}"; do convert "sample_$(basename "$model")" "$model"; done
for model in "${corpus[@]}"; do convert "corpus_$(basename "$model")" "$model"; done
# After a tool has changed the model (new points: the animations no longer fit and are left out).
convert split_gem "$source/samples/gem.md2" --select-all --tool EdgeSplitter
# A model without faces: nodes and no buffer at all.
echo '{"format": "vexo model", "version": 1, "points": [{"x": 0, "y": 0, "z": 0, "object": 0, "selected": 0}]}' \
  >"$scratch/no_faces.json"
convert no_faces "$scratch/no_faces.json"
node "$here/validate_gltf.js" "$validator" "${files[@]}"
echo "${#files[@]} files validated"
