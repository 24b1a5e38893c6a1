#!/usr/bin/env bash
# The README's layout tree lists exactly the folders that git tracks, two
# levels deep. Usage: readme_tree_test.sh SOURCE_DIR (skips outside a git checkout).
set -euo pipefail
cd "$1"
git rev-parse --is-inside-work-tree > /dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }

# The tree is the first fenced block after "## Layout"; a line indented by two
# spaces names a folder inside the last top-level one.
readme=$(awk '
  /^## Layout/ { in_section = 1; next }
  in_section && /^```/ { if (in_block) exit; in_block = 1; next }
  in_block && match($0, /^ *[A-Za-z0-9_.-]+\//) {
    name = substr($0, 1, RLENGTH); sub(/^ */, "", name)
    if ($0 ~ /^  /) print top name; else { top = name; print name }
  }' README.md | sort)
tracked=$(git ls-files | awk -F/ '$1 !~ /^\./ && NF > 1 { print $1 "/" } $1 !~ /^\./ && NF > 2 { print $1 "/" $2 "/" }' | sort -u)

if [ "$readme" != "$tracked" ]; then
  echo "README layout tree and tracked folders differ (< README, > git ls-files):"
  diff <(echo "$readme") <(echo "$tracked") || true
  exit 1
fi
echo "README tree: $(echo "$readme" | wc -l) folders, as tracked"
