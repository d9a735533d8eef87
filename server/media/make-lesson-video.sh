#!/bin/sh
# Makes one demo lesson video: Debian ffmpeg's test picture with the lesson's Arabic title,
# 10 s of 640x360 VP9 with an Opus tone in WebM (under 1 MB).
#   make-lesson-video.sh OUT.webm TITLE-FILE HUE FREQUENCY
set -eu
out=$1 title=$2 hue=$3 tone=$4
font=/usr/share/fonts/truetype/noto/NotoSansArabic-Bold.ttf
tmp="$out.part.webm"
ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=640x360:rate=30:duration=10" \
    -f lavfi -i "sine=frequency=$tone:sample_rate=48000:duration=10" \
    -vf "hue=h=$hue,drawtext=fontfile=$font:textfile=$title:fontsize=36:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=10:x=(w-text_w)/2:y=h-text_h-36" \
    -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 500k -row-mt 1 -g 30 \
    -c:a libopus -b:a 48k -shortest "$tmp"
mv "$tmp" "$out"
