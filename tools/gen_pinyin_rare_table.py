#!/usr/bin/env python3
"""Generates src/common/pinyin_rare_table.inc: the pinyin initial of every Han character
of code page 936 (GBK) outside the GB2312 first level, keyed by its double-byte code.

The readings come from Unihan (Debian package unicode-data). A character's reading is the
first of kMandarin; where that is missing, of kHanyuPinyin, kXHC1983, kTGHZ2013 and
kHanyuPinlu in this order; a compatibility ideograph without readings takes those of the
unified ideograph it stands for. The output depends only on the Unihan file and on Python's
GBK codec and character names, so re-running the script gives the same file byte for byte.
With --check it only tells whether the committed file is current (a test runs it so).

Usage: tools/gen_pinyin_rare_table.py [--unihan FILE] [--output FILE] [--check]
"""

import argparse
import bz2
import collections
import pathlib
import re
import sys
import unicodedata

DEFAULT_UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"
REPO_ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_OUTPUT = REPO_ROOT / "src" / "common" / "pinyin_rare_table.inc"

# Fields holding Mandarin readings, most preferred first.
READING_FIELDS = ("kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013", "kHanyuPinlu")

LEAD_FIRST, LEAD_LAST = 0x81, 0xFE
TRAIL_FIRST, TRAIL_LAST = 0x40, 0xFE
ROW_WIDTH = TRAIL_LAST - TRAIL_FIRST + 1  # 191 cells; trail 0x7F is never used

# GB2312 first level: rows 0xB0 to 0xD7, trail bytes 0xA1 to 0xFE, up to 0xD7F9.
def is_first_level(lead, trail):
    return 0xB0 <= lead <= 0xD7 and trail >= 0xA1 and (lead << 8 | trail) <= 0xD7F9


def open_text(path):
    if str(path).endswith(".bz2"):
        return bz2.open(path, "rt", encoding="utf-8")
    return open(path, encoding="utf-8")


def read_unihan(path):
    """Returns ({code point: {field: value}}, Unicode version text)."""
    fields = collections.defaultdict(dict)
    version = "unknown"
    with open_text(path) as source:
        for line in source:
            if line.startswith("#"):
                match = re.match(r"#\s*Unicode version:\s*(\S+)", line)
                if match:
                    version = match.group(1)
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3 and parts[1] in READING_FIELDS:
                fields[int(parts[0][2:], 16)][parts[1]] = parts[2]
    return fields, version


def first_reading(field, value):
    """The first pinyin syllable of one field's value, or None."""
    entry = value.split()[0]
    if field in ("kHanyuPinyin", "kXHC1983", "kTGHZ2013"):
        # "10019.020:tiàn,tián": the readings follow the colon
        entry = entry.split(":", 1)[-1]
    entry = entry.split(",")[0]
    if field == "kHanyuPinlu":
        entry = entry.split("(")[0]  # "de(75596)"
    return entry or None


def initial_of(reading):
    """Upper-case ASCII letter of a pinyin syllable: tone marks dropped (ǹg -> N)."""
    base = unicodedata.normalize("NFD", reading)[0].upper()
    return base if "A" <= base <= "Z" else None


def reading_of(code_point, unihan):
    """(initial, field) of a character, or (None, None) when Unihan gives no reading."""
    candidates = [code_point]
    unified = unicodedata.normalize("NFC", chr(code_point))
    if len(unified) == 1 and ord(unified) != code_point:
        candidates.append(ord(unified))
    for candidate in candidates:
        for field in READING_FIELDS:
            value = unihan.get(candidate, {}).get(field)
            if value:
                reading = first_reading(field, value)
                letter = initial_of(reading) if reading else None
                if letter:
                    return letter, field if candidate == code_point else field + " of the unified form"
    return None, None


def is_han(character):
    return unicodedata.name(character, "").startswith(("CJK UNIFIED IDEOGRAPH", "CJK COMPATIBILITY IDEOGRAPH"))


def build_rows(unihan):
    rows = []
    stats = collections.Counter()
    missing = []
    for lead in range(LEAD_FIRST, LEAD_LAST + 1):
        cells = []
        for trail in range(TRAIL_FIRST, TRAIL_LAST + 1):
            letter = None
            if trail != 0x7F and not is_first_level(lead, trail):
                try:
                    character = bytes((lead, trail)).decode("gbk")
                except UnicodeDecodeError:
                    character = ""
                if len(character) == 1 and is_han(character):
                    letter, field = reading_of(ord(character), unihan)
                    stats["han"] += 1
                    if 0xD8 <= lead <= 0xF7 and trail >= 0xA1:
                        stats["second level"] += 1
                        stats["second level with reading"] += letter is not None
                    if letter:
                        stats["from " + field] += 1
                    else:
                        missing.append("%04X U+%04X" % (lead << 8 | trail, ord(character)))
            cells.append(letter or " ")
        rows.append("".join(cells))
    return rows, stats, missing


def render(rows, stats, missing, version):
    known = stats["han"] - len(missing)
    out = [
        "// Generated by tools/gen_pinyin_rare_table.py from Unihan %s (Unihan_Readings.txt). Do not edit." % version,
        "//",
        "// Pinyin initial of each double-byte character of code page 936 outside the GB2312",
        "// first level: one row per lead byte 0x%02X..0x%02X, one cell per trail byte 0x%02X..0x%02X"
        % (LEAD_FIRST, LEAD_LAST, TRAIL_FIRST, TRAIL_LAST),
        "// (0x7F included, never used). A space marks a code without a known initial.",
        "// Han characters outside the first level: %d, with an initial: %d; second level: %d of %d."
        % (stats["han"], known, stats["second level with reading"], stats["second level"]),
    ]
    for key in sorted(k for k in stats if k.startswith("from ")):
        out.append("// Readings %s: %d." % (key, stats[key]))
    if missing:
        out.append("// Without a reading: " + ", ".join(missing[:40]) + (" ..." if len(missing) > 40 else "") + ".")
    half = ROW_WIDTH // 2 + 1
    for lead, row in zip(range(LEAD_FIRST, LEAD_LAST + 1), rows):
        out.append('/* %02X */ "%s"' % (lead, row[:half]))
        out.append('         "%s",' % row[half:])
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unihan", default=DEFAULT_UNIHAN, help="Unihan_Readings.txt or .txt.bz2")
    parser.add_argument("--output", default=str(DEFAULT_OUTPUT))
    parser.add_argument("--check", action="store_true", help="only compare with the existing output")
    args = parser.parse_args()

    unihan, version = read_unihan(args.unihan)
    rows, stats, missing = build_rows(unihan)
    if stats["second level with reading"] != stats["second level"]:
        sys.exit("Unihan lacks readings for second-level characters: " + ", ".join(missing))
    text = render(rows, stats, missing, version)
    output = pathlib.Path(args.output)
    if args.check:
        same = output.exists() and output.read_text(encoding="utf-8") == text
        print("%s is %s" % (output, "up to date" if same else "out of date"))
        return 0 if same else 1
    output.write_text(text, encoding="utf-8")
    print("wrote %s: %d Han characters, %d with an initial" % (output, stats["han"], stats["han"] - len(missing)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
