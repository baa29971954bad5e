#!/usr/bin/env python3
"""Whether two values CSVs agree: every field the same, but the mean,
which may differ by 1e-9 of itself (the sums are added in other orders).

usage: values_agree.py OURS THEIRS
"""
import sys

MEAN = 8  # the mean's field


def same_mean(ours, theirs):
    if ours == theirs:
        return True
    try:
        a, b = float(ours), float(theirs)
    except ValueError:
        return False
    return abs(a - b) <= 1e-9 * max(abs(a), abs(b))


def first_difference(ours, theirs):
    """The first pair of lines that disagree, or None."""
    ours_lines, theirs_lines = ours.splitlines(), theirs.splitlines()
    for a, b in zip(ours_lines, theirs_lines):
        fa, fb = a.split(','), b.split(',')
        if len(fa) != len(fb) or any(
                x != y and not (i == MEAN and same_mean(x, y))
                for i, (x, y) in enumerate(zip(fa, fb))):
            return a, b
    if len(ours_lines) != len(theirs_lines):
        return ('%d lines' % len(ours_lines), '%d lines' % len(theirs_lines))
    return None


def main():
    with open(sys.argv[1]) as ours, open(sys.argv[2]) as theirs:
        difference = first_difference(ours.read(), theirs.read())
    if difference is not None:
        print('values differ:\n  report %s\n  pandas %s' % difference)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
