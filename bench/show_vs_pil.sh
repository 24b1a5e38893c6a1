#!/usr/bin/env bash
# epaper_show --preview beside PIL on the same 4000 x 3000 photo, as a JPEG
# and as a PNG: PIL's open, convert('RGB'), resize(LANCZOS) to the glass,
# quantize to the three inks with Floyd-Steinberg and save, against the
# program's whole run from the file to the preview PNG. One run of each,
# side by side, after one untimed run to warm the file cache. Skipped, in one
# line, without python3's PIL (Debian's python3-pil).
# Usage: bench/show_vs_pil.sh BUILD_DIR   (with epaper_show_virtual and epd_show_bench_pictures built)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
python=${PYTHON:-/usr/bin/python3}
if ! "$python" -c 'import PIL' 2>/dev/null; then
  echo "show_vs_pil: PIL not found for $python (install python3-pil): skipped"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/epd_show_bench_pictures" "$work"

# Milliseconds of one run of the command.
time_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

cat > "$work/pil_show.py" <<'PY'
import sys
from PIL import Image
palette = Image.new("P", (1, 1))
palette.putpalette([0, 0, 0, 255, 255, 255, 255, 0, 0] + [0, 0, 0] * 253)
picture = Image.open(sys.argv[1]).convert("RGB")
scale = min(250 / picture.width, 122 / picture.height)  # epaper_show's --fit contain
picture = picture.resize((round(picture.width * scale), round(picture.height * scale)), Image.LANCZOS)
picture.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG).save(sys.argv[2])
PY

printf '%-26s %12s %12s %8s\n' picture "epaper_show" "PIL" "ratio"
for picture in photo-4000x3000.jpg photo-4000x3000.png; do
  show=("$build/virtual/epaper_show" --preview "$work/show.png" "$work/$picture")
  pil=("$python" "$work/pil_show.py" "$work/$picture" "$work/pil.png")
  time_ms "${show[@]}" >/dev/null
  time_ms "${pil[@]}" >/dev/null
  show_ms=$(time_ms "${show[@]}")
  pil_ms=$(time_ms "${pil[@]}")
  printf '%-26s %9s ms %9s ms %7sx\n' "$picture" "$show_ms" "$pil_ms" \
    "$(awk -v a="$pil_ms" -v b="$show_ms" 'BEGIN { printf "%.1f", a / (b > 0 ? b : 1) }')"
done
