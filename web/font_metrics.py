"""The embedded font, marked to have its lines laid out by its typographic
metrics (OS/2 USE_TYPO_METRICS), which are its other metrics too.

Firefox otherwise takes a line's ascent and descent from FreeType, which
rounds each away from the baseline to whole pixels: a line of the font at
26 px is 27 px tall there and 26 px in Chromium and WebKit, which round
each to the nearest. With the flag Firefox rounds them to the nearest as
well; the engines that heed the flag take the same numbers from another
table, so that nothing else changes, and the glyphs are untouched.

    python3 web/font_metrics.py IN.woff2 OUT.woff2
"""
import sys

from fontTools.ttLib import TTFont

USE_TYPO_METRICS = 1 << 7
# The version of the OS/2 table that defines the flag.
FLAG_VERSION = 4


def main(args):
    if len(args) != 2:
        print("usage: python3 web/font_metrics.py IN.woff2 OUT.woff2", file=sys.stderr)
        return 2
    source, out = args
    # Its date as made, so that the same font comes out of every build.
    font = TTFont(source, recalcTimestamp=False)
    os2, hhea = font["OS/2"], font["hhea"]
    typo = (os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap)
    lines = (hhea.ascent, hhea.descent, hhea.lineGap)
    windows = (os2.usWinAscent, -os2.usWinDescent)
    if typo != lines or windows != lines[:2] or os2.version < FLAG_VERSION:
        print(
            f"{source}: typographic metrics {typo}, horizontal {lines}, Windows' {windows}, "
            f"OS/2 version {os2.version}: the flag would change the lines",
            file=sys.stderr,
        )
        return 1
    os2.fsSelection |= USE_TYPO_METRICS
    font.save(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
