#!/usr/bin/env bash
# Makes prosemirror.bundle.js and THIRD-PARTY-NOTICES from the pinned versions (package.json,
# package-lock.json).
# Needs node and the npm registry; run it only to change the editor's version. The bundle is
# committed, so the benchmark itself needs neither.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/package.json" "$here/entry.js" "$work/"
# The lock file pins every package, the editor's own dependencies included.
if [[ -f $here/package-lock.json ]]; then
  cp "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
else
  (cd "$work" && npm install --no-audit --no-fund --ignore-scripts >/dev/null)
  cp "$work/package-lock.json" "$here/"
fi
(cd "$work" && node_modules/.bin/esbuild entry.js --bundle --minify --format=iife \
  --target=es2020 --legal-comments=none --outfile=bundle.js)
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
