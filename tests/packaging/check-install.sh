#!/usr/bin/env bash
# Installs the build into a scratch prefix, moves the tree elsewhere, and checks that it
# works from there: the installed vexo finds its plug-ins and renders a sample, a consumer
# project builds and runs against it through find_package(Vexo) and through pkg-config,
# and the man page and bash completion are in place and answer.
# Usage: check-install.sh BUILD WORK CONSUMER SAMPLES GENERATOR CXX PKG_CONFIG HAVE_MAN
set -euo pipefail
build=$1 work=$2 consumer=$3 samples=$4 generator=$5 cxx=$6 pkg_config=$7 have_man=$8

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_file() { [[ -f $1 ]] || fail "missing $1"; }

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/staged" >"$work/install.log"
# Moved after installing: nothing may point back into the first prefix.
mv "$work/staged" "$work/prefix"
prefix=$work/prefix
libdir=$(cd "$prefix" && dirname "$(find . -name Vexo_Main.so -print -quit)")
plugins=$prefix/$libdir/vexo

expect_file "$prefix/bin/vexo"
expect_file "$prefix/$libdir/Vexo_Main.so"
expect_file "$prefix/include/Vexo_Main.h"
expect_file "$prefix/include/vexo/triangles.h"
expect_file "$prefix/include/vexo_plugin/records.hpp"
expect_file "$prefix/$libdir/cmake/Vexo/VexoConfig.cmake"
expect_file "$prefix/$libdir/pkgconfig/vexo.pc"
expect_file "$prefix/share/bash-completion/completions/vexo"
expected_plugins=$(printf '%s\n' EdgeSplitter.so Import3DS.so ImportBorvin.so ImportMD2.so PointBinder.so \
  SoftSplitter.so "Vexo Area.so" libvexo_user32.so)
found_plugins=$(cd "$plugins" && ls -1 | LC_ALL=C sort)
[[ $found_plugins == "$expected_plugins" ]] || fail "plug-in folder holds:"$'\n'"$found_plugins"
if find "$prefix" -iname '*probe*' | grep -q .; then fail "a test fixture was installed: $(find "$prefix" -iname '*probe*')"; fi

# The installed program, run from the moved tree with nothing on the library path.
listed=$(env -u LD_LIBRARY_PATH "$prefix/bin/vexo" plugins) || fail "installed vexo plugins failed"
for name in Import3DS ImportMD2 ImportBorvin EdgeSplitter SoftSplitter PointBinder "Vexo Area"; do
  grep -q "^$name (" <<<"$listed" || fail "installed vexo does not list $name"
done
env -u LD_LIBRARY_PATH "$prefix/bin/vexo" render "$samples/crate.3ds" -o "$work/crate.png" --size 64x48 ||
  fail "installed vexo render failed"
[[ -s $work/crate.png ]] || fail "installed vexo wrote no picture"

# A consumer project through find_package(Vexo).
if cmake -S "$consumer" -B "$work/consumer-cmake" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer-cmake.log" 2>&1 &&
  cmake --build "$work/consumer-cmake" >>"$work/consumer-cmake.log" 2>&1; then
  "$work/consumer-cmake/draw" || fail "the CMake consumer drew the wrong pixels"
  "$work/consumer-cmake/load_plugin" || fail "the CMake consumer could not load an installed plug-in"
else
  cat "$work/consumer-cmake.log" >&2
  fail "the consumer project did not build against the installed tree (find_package)"
fi

# The same program through pkg-config.
if [[ -n $pkg_config ]]; then
  export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
  if flags=$("$pkg_config" --cflags --libs vexo) &&
    "$cxx" -std=c++20 "$consumer/draw.cpp" $flags -o "$work/draw-pkg-config"; then
    LD_LIBRARY_PATH=$("$pkg_config" --variable=libdir vexo) "$work/draw-pkg-config" ||
      fail "the pkg-config consumer drew the wrong pixels"
  else
    fail "the consumer did not build with pkg-config --cflags --libs vexo"
  fi
  [[ -f "$("$pkg_config" --variable=plugindir vexo)/Import3DS.so" ]] || fail "pkg-config plugindir holds no Import3DS.so"
else
  echo "note: pkg-config consumer skipped: pkg-config is missing (Debian package pkg-config)"
fi

if [[ $have_man == 1 ]]; then
  man_page=$prefix/share/man/man1/vexo.1
  expect_file "$man_page"
  for text in '^\.SS vexo render' '\\-\\-size' '^\.SH FILES'; do
    grep -q "$text" "$man_page" 2>/dev/null || fail "man page lacks $text"
  done
else
  echo "note: man page not checked: help2man is missing (Debian package help2man)"
fi

# Completion: the candidates bash offers after the typed words (the last one is completed).
complete_words() {
  PATH=$prefix/bin:$PATH bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _vexo; printf "%s\n" "${COMPREPLY[@]}"' bash "$prefix/share/bash-completion/completions/vexo" "$@"
}
while IFS='|' read -r expected typed; do
  read -r -a words <<<"$typed"
  [[ $typed == *' ' ]] && words+=("")
  got=$(complete_words "${words[@]}" | LC_ALL=C sort | paste -sd' ')
  [[ $got == "$expected" ]] || fail "completing '$typed' gave '$got', expected '$expected'"
done <<'CASES'
render run|vexo r
plugins|vexo pl
--select-all --selected --size|vexo render --s
--output|vexo render --ou
Import3DS ImportBorvin ImportMD2|vexo run Imp
EdgeSplitter|vexo render --tool E
|vexo render --tool Imp
CASES
got=$(complete_words vexo render --tool "Vexo")
[[ $got == "Vexo Area" ]] || fail "completing a plug-in name with a space gave '$got'"
got=$(complete_words vexo plugins --plugins "$prefix/l")
[[ $got == "$prefix/$libdir" || $got == "$prefix/lib" ]] || fail "completing a folder after --plugins gave '$got'"

((failures == 0)) || { echo "$failures failures" >&2; exit 1; }
echo "installed tree checked: $prefix"
