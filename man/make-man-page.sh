#!/usr/bin/env bash
# Makes the man page of one program from its page under docs/.
# Usage: make-man-page.sh PANDOC SOURCE_DIR NAME PAGE OUT
#   PAGE is the page's path inside SOURCE_DIR (docs/NAME.md), OUT the .1 file.
set -euo pipefail
pandoc=$1 source_dir=$2 name=$3 page=$4 out=$5
here=$(cd "$(dirname "$0")" && pwd)
"$pandoc" --from=gfm --to=man --standalone \
  --template="$here/man-page.template" --lua-filter="$here/man-page.lua" \
  --metadata=title="$name" --metadata=section=1 --metadata=source="$page" \
  --metadata=footer="epaper" --metadata=header="e-paper panel tools" \
  --output="$out" "$source_dir/$page"
