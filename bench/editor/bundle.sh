#!/usr/bin/env bash
# Makes prosemirror.bundle.js and THIRD-PARTY-NOTICES from package.json's pinned versions.
# Needs node and the npm registry; run it only to change the editor's version. The bundle is
# committed, so the benchmark itself needs neither.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/package.json" "$here/entry.js" "$work/"
(cd "$work" && npm install --no-audit --no-fund --ignore-scripts >/dev/null &&
  node_modules/.bin/esbuild entry.js --bundle --minify --format=iife --target=es2020 \
    --legal-comments=none --outfile=bundle.js)
{
  echo "/* ProseMirror (https://prosemirror.net), MIT licence: see THIRD-PARTY-NOTICES beside this file."
  echo " * Bundled by bench/editor/bundle.sh from package.json's versions. */"
  cat "$work/bundle.js"
} >"$here/prosemirror.bundle.js"
{
  echo "prosemirror.bundle.js contains the following packages from the npm registry."
  for dir in "$work"/node_modules/*/; do
    name=$(basename "$dir")
    [[ $name == esbuild || $name == @esbuild || $name == .bin ]] && continue
    version=$(node -p "require('$dir/package.json').version")
    echo
    echo "==== $name $version ===="
    cat "$dir"LICENSE*
  done
} >"$here/THIRD-PARTY-NOTICES"
echo "wrote $here/prosemirror.bundle.js ($(wc -c <"$here/prosemirror.bundle.js") bytes)"
