#!/usr/bin/env python3
"""Compares two tmux panes cell for cell, text and colours, from what
`capture-pane -p -e -N` printed of each; says where they differ.

  pane_cells.py OURS REFERENCE
"""
import re, sys

def cells(path):
    """Each row as (glyph, foreground, background) triples, the colours as
    the PC's 16 and 8 with the terminal's defaults taken as white on black."""
    rows = []
    fg, bg, bold, rev, ul = None, None, False, False, False  # carried from line to line
    for line in open(path, encoding='utf-8').read().split('\n')[:25]:
        row = []
        for part in re.split(r'(\x1b\[[0-9;:]*m)', line):
            if part.startswith('\x1b['):
                ps = [int(p or 0) for p in re.split('[;:]', part[2:-1])] or [0]
                i = 0
                while i < len(ps):
                    p = ps[i]
                    if p == 0: fg, bg, bold, rev, ul = None, None, False, False, False
                    elif p == 1: bold = True
                    elif p == 4: ul = True
                    elif p == 7: rev = True
                    elif p == 22: bold = False
                    elif p == 24: ul = False
                    elif p == 27: rev = False
                    elif 30 <= p <= 37: fg = p - 30
                    elif p == 39: fg = None
                    elif 40 <= p <= 47: bg = p - 40
                    elif p == 49: bg = None
                    elif 90 <= p <= 97: fg = p - 90 + 8
                    elif 100 <= p <= 107: bg = p - 100 + 8
                    elif p in (38, 48) and i + 2 < len(ps) and ps[i + 1] == 5:
                        if p == 38: fg = ps[i + 2]
                        else: bg = ps[i + 2]
                        i += 2
                    i += 1
                continue
            for ch in part:
                f = 7 if fg is None else fg
                b = 0 if bg is None else bg
                if ul: f = 4  # a colour adapter shows underline as blue
                if bold: f |= 8
                if rev: f, b = b, f
                row.append((ch, f, b))
        row += [(' ', 7, 0)] * (80 - len(row))
        rows.append(row)
    rows += [[(' ', 7, 0)] * 80] * (25 - len(rows))
    return rows

ours, ref = cells(sys.argv[1]), cells(sys.argv[2])
bad = [(r, c) for r in range(25) for c in range(80) if ours[r][c] != ref[r][c]]
if bad:
    for r in sorted({r for r, _ in bad}):
        print('row %2d ours: %s' % (r + 1, ''.join(ch for ch, _, _ in ours[r])), file=sys.stderr)
        print('row %2d ref:  %s' % (r + 1, ''.join(ch for ch, _, _ in ref[r])), file=sys.stderr)
    r, c = bad[0]
    print('%d cells differ, first at row %d column %d: %r against %r' % (len(bad), r + 1, c + 1, ours[r][c], ref[r][c]), file=sys.stderr)
    sys.exit(1)
