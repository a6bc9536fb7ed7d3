#!/usr/bin/env bash
# Prints the path of the user's own copy of the example simulation, making
# the copy from the pristine one in the build folder when it is missing. The
# copy is the user's to change (Calcdbg writes its calculator state beside it
# when the simulation closes); the build folder's example is never written.
# A fresh copy: remove the folder, and the next run makes it again.
#   usage: example_copy.sh BUILD_UI_FOLDER
set -euo pipefail
src="${1:?usage: example_copy.sh BUILD_UI_FOLDER}"
dest="${XDG_DATA_HOME:-$HOME/.local/share}/quellwyn/example"
if [ ! -f "$dest/example.k5d" ] || [ ! -f "$dest/example.clc" ]; then
  mkdir -p "$dest"
  cp "$src/example.k5d" "$src/example.clc" "$dest/"
fi
echo "$dest/example.k5d"
