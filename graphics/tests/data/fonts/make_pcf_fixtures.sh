#!/bin/sh
# Regenerates the PCF test fonts from the BDF sources with bdftopcf (Debian
# package xfonts-utils): three.bdf in every glyph padding, scan unit, bit
# order and byte order bdftopcf offers, and rows.bdf (two-byte codes) once.
# Padding to 8 bytes is left out: bdftopcf writes its rows 8-byte padded but
# records padding index 0 and 1-byte offsets, so no reader can use the file.
set -e
cd "$(dirname "$0")"
for pad in 1 2 4; do
  for unit in 1 2 4; do
    for bit in m l; do
      for byte in M L; do
        case $bit in m) bitname=msbit ;; l) bitname=lsbit ;; esac
        case $byte in M) bytename=msbyte ;; L) bytename=lsbyte ;; esac
        bdftopcf -p$pad -u$unit -$bit -$byte \
          -o "pcf/three-pad$pad-unit$unit-$bitname-$bytename.pcf" three.bdf
      done
    done
  done
done
bdftopcf -o pcf/rows.pcf rows.bdf
