#!/bin/sh
# Draws the About box's two pictures with ImageMagick and writes them as
# baseline JPEG files beside this script:
#   MakerLogo.jpg       69 x 61   the maker's mark: "KZ" over a rising trace
#   ProductPicture.jpg  125 x 105 a stylised meter: black scope with a grid,
#                                 a red download and a green upload trace,
#                                 and the two arrows of the meter's panel
# Run by hand after changing a drawing; the JPEG files are committed.
set -eu
cd "$(dirname "$0")"
FONT=DejaVu-Sans-Bold

# Maker's logo: a dark blue rounded tile, white letters, a lime trace.
convert -size 69x61 xc:white \
    -fill '#1d3557' -stroke '#0b1a2e' -strokewidth 1 -draw 'roundrectangle 1,1 67,59 9,9' \
    -stroke none -fill white -font "$FONT" -pointsize 24 -gravity north -annotate +0+6 'KZ' \
    -gravity northwest -fill none -stroke '#39ff39' -strokewidth 2 \
    -draw 'polyline 8,50 18,46 26,49 35,40 44,43 52,33 61,36' \
    -stroke '#ff4040' -strokewidth 2 -draw 'polyline 8,54 18,53 28,51 38,52 48,47 61,48' \
    -quality 92 -sampling-factor 1x1 -strip MakerLogo.jpg

# Product picture: a meter face with a scope and its two traces.
GRID=''
for x in 16 28 40 52 64 76 88 100 112; do GRID="$GRID line $x,8 $x,68"; done
for y in 20 32 44 56; do GRID="$GRID line 5,$y 120,$y"; done
convert -size 125x105 xc:'#d8dde4' \
    -fill '#3a4350' -stroke '#1f242b' -strokewidth 1 -draw 'roundrectangle 0,0 124,104 10,10' \
    -fill black -stroke '#8090a0' -draw 'rectangle 4,7 120,69' \
    -stroke '#0f5a0f' -draw "$GRID" \
    -stroke none -fill '#b01818' \
    -draw 'rectangle 6,60 10,68 rectangle 12,52 16,68 rectangle 18,56 22,68 rectangle 24,40 28,68 rectangle 30,46 34,68 rectangle 36,30 40,68 rectangle 42,36 46,68 rectangle 48,26 52,68 rectangle 54,34 58,68 rectangle 60,22 64,68 rectangle 66,30 70,68 rectangle 72,18 76,68 rectangle 78,28 82,68 rectangle 84,14 88,68 rectangle 90,24 94,68 rectangle 96,20 100,68 rectangle 102,12 106,68 rectangle 108,22 112,68 rectangle 114,16 118,68' \
    -fill none -stroke '#ff2a2a' -strokewidth 1 \
    -draw 'polyline 8,60 14,52 20,56 26,40 32,46 38,30 44,36 50,26 56,34 62,22 68,30 74,18 80,28 86,14 92,24 98,20 104,12 110,22 116,16' \
    -stroke '#33ff33' -strokewidth 2 \
    -draw 'polyline 6,64 14,62 22,63 30,58 38,60 46,55 54,58 62,52 70,56 78,49 86,53 94,47 102,51 110,45 118,48' \
    -stroke none -fill black -draw 'roundrectangle 4,74 120,99 4,4' \
    -fill white -draw 'polygon 12,78 18,78 18,84 21,84 15,90 9,84 12,84' \
    -fill white -draw 'polygon 71,90 77,90 77,84 80,84 74,78 68,84 71,84' \
    -font "$FONT" -pointsize 9 -fill '#ff3030' -annotate +25+90 '48 KB/s' \
    -fill '#33ff33' -annotate +84+90 '6 KB/s' \
    -quality 92 -sampling-factor 1x1 -strip ProductPicture.jpg
