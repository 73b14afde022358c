#!/usr/bin/env bash
# Draws the interface's raster images, the program icons and the two sound
# cues. They are our own and committed; run this only to redraw them.
# Needs ImageMagick (convert) and ffmpeg with libvorbis.
#   webui/tools/make-media.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
public=$here/public
icons=$here/../src/context/icons
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$public/images/items" "$public/sounds" "$icons"

green='#69e799'
ink='#0a0a0a'

# ---- the padlock-with-eye mark, drawn large and scaled down ----------------
mark() { # <size> <out.png>
  convert -size 512x512 xc:none \
    -fill none -stroke "$green" -strokewidth 44 \
    -draw "ellipse 256,170 106,106 180,360" -draw "line 150,170 150,250" -draw "line 362,170 362,250" \
    -stroke none -fill "$green" -draw "roundrectangle 76,230 436,492 48,48" \
    -fill "$ink" -draw "path 'M 120 362 Q 256 250 392 362 Q 256 474 120 362 Z'" \
    -fill "$green" -draw "circle 256,362 256,318" \
    -fill "$ink" -draw "circle 256,362 256,342" \
    -resize "$1x$1" -define png:color-type=6 "PNG32:$2"
}
mark 64 "$public/favicon.png"
mark 32 "$icons/32x32.png"
mark 128 "$icons/128x128.png"
mark 256 "$icons/128x128@2x.png"
# The window icon the shell installs: straight RGBA, rows from the top.
convert "$icons/32x32.png" -depth 8 "rgba:$icons/window-icon.rgba"
for s in 16 24 48 64 256; do mark "$s" "$work/icon-$s.png"; done
convert "$icons/32x32.png" "$work/icon-16.png" "$work/icon-24.png" "$work/icon-48.png" \
  "$work/icon-64.png" "$work/icon-256.png" "$icons/icon.ico"

# ---- the skyline backdrop ---------------------------------------------------
awk 'BEGIN {
  srand(20241104)
  for (layer = 0; layer < 3; layer++) {
    shade = 24 + layer * 14; base = 1080 - layer * 10
    x = -20
    while (x < 1940) {
      w = 50 + int(rand() * 110); h = 180 + int(rand() * (520 - layer * 120))
      if (rand() < 0.12) h += 220
      printf "fill rgb(%d,%d,%d) rectangle %d,%d %d,%d\n", shade, shade + 4, shade + 2, x, base - h, x + w, base
      if (rand() < 0.3) printf "rectangle %d,%d %d,%d\n", x + w / 2 - 2, base - h - 40, x + w / 2 + 2, base - h
      if (layer == 2) {
        for (wy = base - h + 14; wy < base - 20; wy += 22)
          for (wx = x + 8; wx < x + w - 10; wx += 16)
            if (rand() < 0.18) printf "fill rgb(%d,%d,%d) rectangle %d,%d %d,%d\nfill rgb(%d,%d,%d)\n", 150 + int(rand() * 60), 190 + int(rand() * 50), 160, wx, wy, wx + 6, wy + 9, shade, shade + 4, shade + 2
      }
      x += w + int(rand() * 14)
    }
  }
}' > "$work/skyline.mvg"
convert -size 1920x1080 gradient:'#1d3a34-#050807' \
  -draw "$(cat "$work/skyline.mvg")" \
  -blur 0x0.6 -quality 72 -define webp:method=6 "$public/images/skyline-background-optimized.webp"

# ---- the match-tracker illustration: a status panel, all matches available --
convert -size 360x220 xc:none \
  -fill 'rgba(18,18,18,0.92)' -stroke '#303030' -strokewidth 2 -draw "roundrectangle 4,4 355,215 10,10" \
  -stroke none -fill "$green" -draw "rectangle 24,38 74,41" \
  -fill '#2a2a2a' -draw "roundrectangle 24,60 336,92 6,6" -draw "roundrectangle 24,104 336,136 6,6" \
  -draw "roundrectangle 24,148 336,180 6,6" \
  -fill "$green" -draw "circle 44,76 44,68" -draw "circle 44,120 44,112" -draw "circle 44,164 44,156" \
  -fill '#a0a0a0' -draw "rectangle 64,72 200,80" -draw "rectangle 64,116 220,124" -draw "rectangle 64,160 180,168" \
  -fill "$green" -draw "roundrectangle 262,68 322,84 6,6" -draw "roundrectangle 262,112 322,128 6,6" \
  -draw "roundrectangle 262,156 322,172 6,6" \
  -define webp:lossless=true "$public/match-tracker.webp"

# ---- stat panel backgrounds of the build lab --------------------------------
panel() { # <w> <h> <from> <to> <out> [alpha]
  local fill="gradient:$3-$4"
  convert -size "$1x$2" "$fill" \
    \( -size "$1x$2" xc:none -fill 'rgba(255,255,255,0.05)' \
       -draw "polygon 0,0 $(($1 / 2)),0 0,$(($2 / 3))" -draw "polygon $1,$2 $(($1 / 2)),$2 $1,$(($2 * 2 / 3))" \) \
    -composite "${@:6}" -quality 80 "$5"
}
panel 500 800 '#3a2510' '#0d0906' "$public/images/items/tooltip_bg_weapon.webp"
panel 781 1186 '#17331d' '#060c07' "$public/images/items/tooltip_bg_vitality.webp"
convert -size 781x1186 gradient:'rgba(70,40,110,0.95)-rgba(14,8,24,0.6)' \
  -fill 'rgba(206,144,255,0.06)' -draw "polygon 0,0 390,0 0,395" -draw "polygon 781,1186 390,1186 781,790" \
  -define webp:alpha-quality=90 -quality 80 "$public/images/items/tooltip_bg_spirit.webp"

# ---- the build lab's missing-picture tile and the ability tooltip's grain ---
unknown_item() { # <out>
  convert -size 128x128 gradient:'#2a2d26-#121410' \
    -fill none -stroke 'rgba(237,237,222,0.35)' -strokewidth 4 -draw "roundrectangle 10,10 117,117 14,14" \
    -stroke none -fill 'rgba(237,237,222,0.55)' -font DejaVu-Sans-Bold -pointsize 64 -gravity center -annotate +0+2 '?' \
    -define png:color-type=6 "PNG32:$1"
}
unknown_item "$public/images/items/unknown_item.png"
grain() { # <out>
  convert -size 256x256 xc:'#808080' -seed 20251107 +noise Gaussian -colorspace Gray \
    -level 30%,70% -blur 0x0.4 -quality 70 -define webp:method=6 "$1"
}
grain "$public/images/items/ability_tooltip_grain.webp"

# ---- the watermark every recording burns in ---------------------------------
# The capture build embeds this very file, and the console's preview shows it.
convert -size 160x60 xc:none \
  \( "$icons/128x128.png" -resize 44x44 \) -geometry +8+8 -composite \
  -fill 'rgba(255,255,255,0.85)' -draw "rectangle 62,20 150,26" \
  -fill 'rgba(105,231,153,0.85)' -draw "rectangle 62,34 128,39" \
  "PNG32:$public/watermark.png"

# ---- sound cues: stereo Ogg Vorbis at 44.1 kHz ------------------------------
# A short pop: a falling sine with a fast decay and a click of noise.
ffmpeg -v error -y -f lavfi \
  -i "aevalsrc='0.8*sin(2*PI*(900-2600*t)*t)*exp(-28*t)+0.15*(random(0)-0.5)*exp(-120*t)|0.8*sin(2*PI*(905-2600*t)*t)*exp(-28*t)+0.15*(random(1)-0.5)*exp(-120*t)':s=44100:d=0.35" \
  -ac 2 -c:a libvorbis -q:a 5 "$public/sounds/quest-lock-pop.ogg"
# A rising four-note bell figure.
bell() { echo "0.35*sin(2*PI*$1*(t-$2))*exp(-6*(t-$2))*gte(t,$2)"; }
jingle="$(bell 1046.5 0)+$(bell 1318.5 0.09)+$(bell 1568 0.18)+$(bell 2093 0.27)"
ffmpeg -v error -y -f lavfi -i "aevalsrc='$jingle|$jingle':s=44100:d=1.1" \
  -ac 2 -c:a libvorbis -q:a 5 "$public/sounds/quest-essence-jingle.ogg"

echo "make-media: done"
