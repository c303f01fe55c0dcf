#!/usr/bin/env bash
# Draws app_icon.ico, the program's icon: the client's hexagon, in its accent colour around the
# dark background colour, at the sizes Windows asks for. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"

accent='#00B4D8'
background='#111827'

# The corners of a hexagon with a corner at the top, centred in a square of `size` pixels.
hexagon() {
  awk -v size="$1" -v share="$2" 'BEGIN {
    pi = atan2(0, -1); radius = share * size; centre = size / 2
    for (k = 0; k < 6; k++) {
      angle = k * pi / 3 - pi / 2
      printf "%.2f,%.2f ", centre + radius * cos(angle), centre + radius * sin(angle)
    }
  }'
}

frames=()
for size in 16 24 32 48 256; do
  convert -size "${size}x${size}" xc:none \
    -fill "$accent" -draw "polygon $(hexagon "$size" 0.49)" \
    -fill "$background" -draw "polygon $(hexagon "$size" 0.31)" \
    -fill "$accent" -draw "polygon $(hexagon "$size" 0.15)" \
    "PNG32:frame-$size.png"
  frames+=("frame-$size.png")
done
convert "${frames[@]}" app_icon.ico
rm "${frames[@]}"
