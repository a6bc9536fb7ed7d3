#!/usr/bin/env bash
# The example simulation scripts/calcdbg.sh opens is the user's own copy:
# made from the build folder's pristine one when missing, kept as the user
# left it afterwards, made fresh again once its folder is removed; the
# build folder's example is never written.
#   usage: example_copy_test.sh SOURCE_DIR BUILD_UI_FOLDER
set -euo pipefail
src_dir="$1"
ui="$2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME="$tmp/data"
fail() { echo "FAIL: $*" >&2; exit 1; }

pristine=$(cat "$ui/example.k5d" "$ui/example.clc" | sha256sum)
copy=$(bash "$src_dir/scripts/example_copy.sh" "$ui")
[ "$copy" = "$tmp/data/quellwyn/example/example.k5d" ] || fail "copy at $copy"
cmp -s "$copy" "$ui/example.k5d" || fail "the copy is not the example"
cmp -s "${copy%.k5d}.clc" "$ui/example.clc" || fail "the copy's state is not the example's"

# What the user (or Calcdbg closing the simulation) writes stays.
printf 'changed' >> "${copy%.k5d}.clc"
again=$(bash "$src_dir/scripts/example_copy.sh" "$ui")
[ "$again" = "$copy" ] || fail "another copy: $again"
tail -c 7 "${copy%.k5d}.clc" | grep -q changed || fail "the user's copy was replaced"

# Removed, it comes back fresh.
rm -r "$(dirname "$copy")"
fresh=$(bash "$src_dir/scripts/example_copy.sh" "$ui")
cmp -s "${fresh%.k5d}.clc" "$ui/example.clc" || fail "not fresh"

[ "$(cat "$ui/example.k5d" "$ui/example.clc" | sha256sum)" = "$pristine" ] || fail "the build folder's example changed"
echo "example copy: ok"
