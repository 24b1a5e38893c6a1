#!/usr/bin/env bash
# The layout's tree (docs/layout.md) lists exactly the folders that git
# tracks, two levels deep. Usage: layout_tree_test.sh SOURCE_DIR (skips outside a git checkout).
set -euo pipefail
cd "$1"
git rev-parse --is-inside-work-tree > /dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }

# The tree is the first fenced block after "# Layout"; a line indented by two
# spaces names a folder inside the last top-level one.
layout=$(awk '
  /^# Layout/ { in_section = 1; next }
  in_section && /^```/ { if (in_block) exit; in_block = 1; next }
  in_block && match($0, /^ *[A-Za-z0-9_.-]+\//) {
    name = substr($0, 1, RLENGTH); sub(/^ */, "", name)
    if ($0 ~ /^  /) print top name; else { top = name; print name }
  }' docs/layout.md | sort)
tracked=$(git ls-files | awk -F/ '$1 !~ /^\./ && NF > 1 { print $1 "/" } $1 !~ /^\./ && NF > 2 { print $1 "/" $2 "/" }' | sort -u)

if [ "$layout" != "$tracked" ]; then
  echo "docs/layout.md tree and tracked folders differ (< docs/layout.md, > git ls-files):"
  diff <(echo "$layout") <(echo "$tracked") || true
  exit 1
fi
echo "docs/layout.md tree: $(echo "$layout" | wc -l) folders, as tracked"
