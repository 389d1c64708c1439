#!/bin/sh
# Makes the seed inputs of the picture-reading fuzz target into
# fuzz/image-corpus/: tiny pictures of many kinds, each prefixed with the
# bytes that mark a whole file (1), the layer byte and its extension's index
# in the target's list, and a few picture descriptions for the target to
# write itself (first byte 0).
set -eu
out=$(dirname "$0")/image-corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
byte() { printf "\\$(printf %o "$1")"; }
seed() { # extension-index layer-byte name oiiotool-arguments... (-o or -otex last)
    index=$1 layer=$2 name=$3
    shift 3
    oiiotool "$@" "$work/$name"
    { byte 1; byte "$layer"; byte "$index"; cat "$work/$name"; } > "$out/$name"
}
described() { # name bytes...
    name=$1
    shift
    for value in "$@"; do byte "$value"; done > "$out/$name"
}
p="--pattern fill:topleft=1,0,0:topright=0,1,0:bottomleft=0,0,1:bottomright=1,1,1"
seed 0 0 rgba.png $p 6x4 4 -o
seed 0 0 grey-alpha.png $p 5x3 2 -o
seed 0 0 grey16.png $p 4x4 1 -d uint16 -o
seed 1 0 rgb.jpg $p 8x8 3 -o
seed 2 0 tiled.tif $p 20x12 3 --tile 16 16 -o
seed 2 0 turned.tif $p 5x3 3 --orientation 6 -o
seed 2 0 pages.tif $p 4x4 3 $p 4x4 3 --siappend -o
seed 2 0 float.tif $p 4x3 4 -d float -o
seed 2 0 mips.tx $p 8x8 3 -otex
seed 3 0 half.exr $p 6x4 4 -d half -o
seed 3 0 tiled.exr $p 20x12 3 --tile 16 16 -d half -o
seed 3 1 layered.exr $p 4x4 4 --chnames Z,diffuse.R,diffuse.G,diffuse.B -o
seed 3 0 red-green.exr $p 4x4 2 --chnames R,G -o
seed 4 0 opaque.gif $p 6x4 3 -o
seed 4 0 animated.gif $p 4x4 3 $p 4x4 3 --siappend -o
seed 5 0 rgb.bmp $p 5x3 3 -o
seed 6 0 rgba.tga $p 5x3 4 -o
seed 7 0 rgb.hdr $p 4x4 3 -o
seed 8 0 rgb.ppm $p 4x4 3 -o
seed 9 0 rgba.webp $p 4x4 4 -o
seed 10 0 rgb16.dpx $p 5x3 3 -d uint16 -o
seed 10 0 rgba8.dpx $p 4x4 4 -o
seed 11 0 rgb.iff $p 70x3 3 -o
seed 11 0 rgba16.iff $p 5x66 4 -d uint16 -o
seed 13 0 rle.sgi $p 5x3 3 --compression rle -o
seed 14 0 grey.fits $p 4x3 1 -d float -o
seed 18 0 rgba.avif $p 5x3 4 -o
seed 19 0 rgba.ico $p 5x3 4 -o
# mode, layer, format (tif exr png tx), width-1, height-1, channels-1, type
# (uint8 uint16 half float), a name index per channel, alpha index + 1,
# tiles (none 16 32 64), orientation - 1, pages - 1, then pixel bytes.
described tiled-exr-layers 0 1 1 19 11 3 2 5 6 7 8 0 1 0 0 10 20 30 40 50 60 70 80
described turned-tif-rgba 0 0 0 4 2 3 0 0 1 2 3 4 0 5 0 200 100 50 25
described two-page-tif 0 0 0 3 3 2 1 0 1 2 0 0 0 1 90 80 70
described tx-grey 0 0 3 15 15 0 0 4 0 1 0 0 128 64
# Not made here, kept as found: dpx-* and iff-* are files whose headers made
# the library's DPX and IFF readers fault before the renderer checked them.
# Written by hand, the library having no writer of these formats: packed.psd,
# rgb.cin, packed.pic and rgb.pfm; and *-claims-more, headers that claim
# 20000x20000 pixels before a few bytes (avif-claims-more: over AV1 data of
# 5x3), which the renderer refuses before the readers allocate for them;
# ico-png-without-size, ico-png-checksum, ico-png-signature,
# ico-png-entry-size-zero, ico-directory-cut-short, pic-packed-cut-short and
# pic-unknown-form, found by fuzzing, ended the process in the ICO and
# Softimage readers; cin-user-data-huge and sgi-tables-without-width made the
# Cineon and SGI readers allocate gigabytes.
