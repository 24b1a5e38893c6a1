#!/usr/bin/env bash
# The committed man pages are the ones their pages under docs/ make, and they
# render without a warning.
# Usage: man_pages_test.sh SOURCE_DIR PANDOC GROFF NAME=PAGE...
#   PANDOC or GROFF may be empty (not found); without pandoc the pages are
#   only checked to render, and the test is skipped (exit 77) after that.
set -euo pipefail
source_dir=$1 pandoc=$2 groff=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Every page that is registered is committed, and no other.
registered=$(for entry in "$@"; do echo "${entry%%=*}.1"; done | sort)
committed=$(cd "$source_dir/man" && ls -- *.1 2>/dev/null | sort)
if [ "$registered" != "$committed" ]; then
  echo "man pages registered and committed differ (< registered, > man/):"
  diff <(echo "$registered") <(echo "$committed") || true
  failed=1
fi

if [ -n "$groff" ]; then
  for entry in "$@"; do
    page="$source_dir/man/${entry%%=*}.1"
    [ -e "$page" ] || continue
    if ! "$groff" -ww -man -Tutf8 -z "$page" > "$work/groff.log" 2>&1 || [ -s "$work/groff.log" ]; then
      echo "man/${entry%%=*}.1 does not render cleanly:"
      cat "$work/groff.log"
      failed=1
    fi
  done
  echo "rendered: $# man pages"
fi

[ "$failed" -eq 0 ] || exit 1
if [ -z "$pandoc" ]; then
  echo "pandoc not found: the man pages were not made again (skipped)"
  exit 77
fi
for entry in "$@"; do
  name=${entry%%=*} page=${entry#*=}
  "$source_dir/man/make-man-page.sh" "$pandoc" "$source_dir" "$name" "$page" "$work/$name.1"
  if ! cmp -s "$work/$name.1" "$source_dir/man/$name.1"; then
    echo "man/$name.1 is not what $page makes: build the target regenerate_man_pages"
    diff "$source_dir/man/$name.1" "$work/$name.1" | head -20 || true
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "in step: $# man pages, each what its page makes"
