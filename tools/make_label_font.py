#!/usr/bin/env python3
"""Cuts the labels' font down to the characters the labels use and renames it.

  make_label_font.py SOURCE.ttf TEXT OUT_DIR [--woff2] [--copyright FILE]

Writes OUT_DIR/quarnel-labels.ttf (and quarnel-labels.woff2 with --woff2):
only the glyphs of TEXT, hinting kept, with a name table of its own, so the
cut-down font never passes for the font it came from, as that font's licence
asks of a changed copy. With --copyright, OUT_DIR/quarnel-labels-LICENSE.txt is
also written: tools/quarnel-labels-note.txt (what the font is, where the
original is, how to put it back), then the licence paragraph of a Debian
copyright file.
"""
import argparse
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "Quarnel Labels Mincho"
POSTSCRIPT = "QuarnelLabelsMincho"
NOTICE = ("Copyright (c) 2003-2011 Information-technology Promotion Agency, Japan. "
          "Cut down to the labels' characters and renamed for Quarnel, 2026.")
LICENCE = ("Licensed under the font licence v1.0 in quarnel-labels-LICENSE.txt; "
           "a derived program, not the original font.")


def rename(font):
    names = font["name"]
    names.names = []
    records = {
        0: NOTICE,
        1: FAMILY,
        2: "Regular",
        3: FAMILY + ": 2026",
        4: FAMILY,
        5: "Version 1.0",
        6: POSTSCRIPT,
        13: LICENCE,
    }
    for name_id, text in records.items():
        names.setName(text, name_id, 3, 1, 0x409)  # Windows, Unicode, English
        names.setName(text, name_id, 1, 0, 0)  # Macintosh, Roman, English
    font["OS/2"].achVendID = "QRNL"


def licence_text(copyright_file):
    """The first licence paragraph of a machine-readable copyright file whose
    name is not GPL: the font's own licence, as plain text."""
    with open(copyright_file, encoding="utf-8") as f:
        lines = f.read().splitlines()
    # The stand-alone paragraph: a "License:" line that opens a paragraph
    # and is followed by the text, each line indented, "." for a blank one.
    out, inside, previous = [], False, ""
    for line in lines:
        if inside:
            if not line.startswith(" "):
                break
            body = line[1:]
            out.append("" if body == "." else body)
        elif (line.startswith("License:") and not line.startswith("License: GPL")
              and not previous):
            inside = True
        previous = line
    while out and not out[-1]:
        out.pop()
    if not out:
        raise SystemExit(f"make_label_font: no licence paragraph in {copyright_file}")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("text")
    parser.add_argument("out_dir")
    parser.add_argument("--woff2", action="store_true")
    parser.add_argument("--copyright")
    args = parser.parse_args()
    if not args.text:
        raise SystemExit("make_label_font: no characters to keep")

    options = subset.Options()
    options.hinting = True
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    try:
        # The source font's own dates stay, so the cut-down font depends on
        # nothing but its inputs: one tree builds the same bytes.
        font = TTFont(args.source, recalcTimestamp=False)
    except (OSError, Exception) as e:  # fontTools raises its own kinds for a bad file
        raise SystemExit(f"make_label_font: {args.source}: {e}")
    sub = subset.Subsetter(options)
    sub.populate(text=args.text)
    sub.subset(font)
    rename(font)
    os.makedirs(args.out_dir, exist_ok=True)
    ttf = os.path.join(args.out_dir, "quarnel-labels.ttf")
    font.flavor = None
    font.save(ttf)
    if args.woff2:
        font.flavor = "woff2"
        font.save(os.path.join(args.out_dir, "quarnel-labels.woff2"))
    if args.copyright:
        with open(os.path.join(args.out_dir, "quarnel-labels-LICENSE.txt"), "w",
                  encoding="utf-8", newline="\n") as f:
            note = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "quarnel-labels-note.txt")
            with open(note, encoding="utf-8") as n:
                f.write(n.read())
            f.write(licence_text(args.copyright))
    return 0


if __name__ == "__main__":
    sys.exit(main())
