#!/bin/sh
# Makes the seed pictures of the picture-reading fuzz target, tiny and of
# many kinds, into fuzz/image-corpus/: each file prefixed with the byte that
# picks its extension (its index in the target's list) and the layer byte.
set -eu
out=$(dirname "$0")/image-corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seed() { # index layer-byte name oiiotool-arguments... (-o or -otex last)
    index=$1 layer=$2 name=$3
    shift 3
    oiiotool "$@" "$work/$name"
    { printf "\\$(printf %o "$index")\\$(printf %o "$layer")"; cat "$work/$name"; } > "$out/$name"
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
seed 3 0 half.exr $p 6x4 4 -d half -o
seed 3 0 tiled.exr $p 20x12 3 --tile 16 16 -d half -o
seed 3 1 layered.exr $p 4x4 4 --chnames Z,diffuse.R,diffuse.G,diffuse.B -o
seed 3 0 red-green.exr $p 4x4 2 --chnames R,G -o
seed 4 0 opaque.gif $p 6x4 3 -o
seed 4 0 animated.gif $p 4x4 3 $p 4x4 3 --siappend -o
seed 5 0 rgb.bmp $p 5x3 3 -o
seed 6 0 rgba.tga $p 5x3 4 -o
seed 8 0 rgb.hdr $p 4x4 3 -o
seed 9 0 rgb.ppm $p 4x4 3 -o
seed 13 0 rgb.sgi $p 4x4 3 -o
seed 14 0 rgba.iff $p 4x4 4 -o
seed 20 0 mips.tx $p 8x8 3 -otex
