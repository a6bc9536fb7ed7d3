#!/usr/bin/env bash
# The example simulation scripts/calcdbg.sh opens is the user's own copy:
# made from the build folder's pristine one when missing, kept as the user
# left it afterwards, made fresh again once its folder is removed; the
# build folder's example is never written. The example itself is our
# firmware booted, whatever default state file stands beside calcdbg.
#   usage: example_copy_test.sh SOURCE_DIR BUILD_UI_FOLDER DEFAULT_STATES_TOOL EXAMPLE_COMMAND...
# EXAMPLE_COMMAND is the build's command for the example, writing into {DIR}.
set -euo pipefail
src_dir="$1"
ui="$2"
default_states="$3"
shift 3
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

# The state our firmware boots to, as the build makes the default state files.
mkdir "$tmp/booted"
"$default_states" "$tmp/booted" >/dev/null
booted="$tmp/booted/QWK5Plus.clc"
cmp -s "$ui/example.clc" "$booted" || fail "the build's example is not our firmware booted"

# After a Load OS of another system into the QW-K5 Plus default (here the
# state of another model's firmware stands in for it), the example step,
# run again, still makes the example from our firmware.
step="$tmp/ui"
mkdir "$step"
cp "$tmp/booted/QWK5pg.clc" "$step/QWK5Plus.clc"
"${@//\{DIR\}/$step}" >/dev/null || fail "the example step failed"
cmp -s "$step/example.clc" "$booted" || fail "the example's state came from the default state file"
cmp -s "$step/QWK5Plus.clc" "$tmp/booted/QWK5pg.clc" || fail "the example step wrote the default state file"
echo "example copy: ok"
