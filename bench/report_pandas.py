#!/usr/bin/env python3
"""The per-day report of a folder of daily files, worked out with pandas.

An independent check of `--report=csv`: it learns the daily files' name,
header and number of values from a one-line conversion by the program
itself, then reads every daily file in the folder with pandas and prints
the same CSV. Output of both must be identical.

usage: report_pandas.py PROGRAM DIR
"""
import datetime
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
import pandas as pd

DAY = 86400
HEADER = ('date,file,rows,first,last,interval_s,expected_rows,'
          'available_percent,gaps,longest_gap_s,longest_gap_from,'
          'repeated_rows,conflicting_rows,out_of_order,other_lines')


def learn(program):
    """The name's tail, the header line and the values in a row."""
    with tempfile.TemporaryDirectory() as work:
        raw = os.path.join(work, 'one.raw')
        with open(raw, 'w') as stream:
            stream.write('0,2016,60,1200,-7,1\n')
        subprocess.run([program, '-C', work, raw], check=True,
                       stdout=subprocess.DEVNULL)
        name = [n for n in os.listdir(work) if n.endswith('.csv')][0]
        with open(os.path.join(work, name), 'rb') as stream:
            header, row = stream.read().split(b'\r\n')[:2]
    return name[10:], header.decode(), row.count(b',')


def clock(seconds):
    sign = '-' if seconds < 0 else ''
    seconds = abs(int(seconds))
    return '%s%02d:%02d:%02d' % (sign, seconds // 3600, seconds // 60 % 60,
                                 seconds % 60)


def most_common(steps):
    if len(steps) == 0:
        return 0
    counts = pd.Series(steps).value_counts()
    return int(counts[counts == counts.max()].index.min())


def at_exact_steps(times, interval):
    """More than half of the times at one remainder of the interval."""
    if interval <= 1 or len(times) == 0:
        return True
    return 2 * np.bincount(times % interval).max() > len(times)


def slot_interval(times):
    """The longest slot that divides a day, at most one and a half median
    steps, with at most one time in a hundred sharing a slot."""
    steps = np.sort(np.diff(times))
    if len(steps) == 0:
        return 0
    longest = min(int(steps[len(steps) // 2]) * 3 // 2, DAY // 2)
    for interval in range(longest, 1, -1):
        if DAY % interval:
            continue
        slots = times // interval
        if (slots[1:] == slots[:-1]).sum() <= len(times) // 100:
            return interval
    return 1


def count_day(path, date, header, values):
    with open(path, 'rb') as stream:
        text = stream.read().decode('latin-1')
    lines = pd.Series(text.split('\n'))
    torn = lines.iloc[-1] != ''
    lines = lines.iloc[:-1] if not torn else lines
    whole = lines if not torn else lines.iloc[:-1]
    headed = len(whole) > 0 and whole.iloc[0] == header + '\r'
    parts = whole.str.extract(
        r'^(\d{4}-\d{2}-\d{2}) (-?\d+):(-?\d+):(-?\d+)(,[^\r]*)\r$')
    is_row = parts[0] == date
    for column in (1, 2, 3):
        # Each part as printf's %02d writes it, and no wider than 10 digits.
        text_part = parts[column].fillna('')
        number = pd.to_numeric(text_part.where(
            text_part.str.len().between(1, 11), '0'))
        is_row &= text_part.str.len().between(1, 11)
        is_row &= number.abs() <= 2**31 - 1
        is_row &= number.map(lambda n: '%02d' % n) == text_part
    is_row &= parts[4].fillna('').str.count(',') == values
    rows = whole[is_row]
    hours = pd.to_numeric(parts.loc[is_row, 1]).astype(np.int64)
    minutes = pd.to_numeric(parts.loc[is_row, 2]).astype(np.int64)
    seconds = pd.to_numeric(parts.loc[is_row, 3]).astype(np.int64)
    times = (hours * 3600 + minutes * 60 + seconds).to_numpy()
    stamps = rows.str.split(',', n=1).str[0]
    figures = {
        'row_lines': rows.str[:-1],
        'row_times': times,
        'rows': len(rows),
        'repeated': int(rows.duplicated().sum()),
        'conflicting': int(stamps[~rows.duplicated()].duplicated().sum()),
        'out_of_order': int((np.diff(times) < 0).sum()),
        # The header again is one more other line; only the first is not.
        'other': int(len(whole) - len(rows) - (1 if headed else 0)
                     + (1 if torn else 0)),
    }
    distinct = np.unique(times)
    # A step longer than a day expects no row: the day takes the others'.
    step = most_common(np.diff(distinct))
    figures['interval'] = step if step <= DAY else 0
    figures['times'] = distinct[(distinct >= 0) & (distinct < DAY)]
    # A logger whose seconds wander within its slots has no common step.
    figures['wanders'] = (figures['interval'] > 0 and not at_exact_steps(
        figures['times'], figures['interval']))
    if figures['wanders']:
        figures['interval'] = slot_interval(figures['times'])
    if len(rows):
        figures['first'] = clock(times.min())
        figures['last'] = clock(times.max())
    return figures


def figure(day, interval):
    if interval <= 0:
        return ['', '', '', '', '', '']
    expected = DAY // interval
    if day['wanders']:
        return figure_slots(day, interval, expected)
    available = ''
    if expected:
        available = min(1000, len(day['times']) * 1000 // expected)
        available = '%d.%d' % (available // 10, available % 10)
    bounds = np.concatenate(([0], day['times'], [DAY]))
    spans = np.diff(bounds)
    gap = 2 * spans > 3 * interval
    longest, start = '', ''
    if gap.any():
        at = int(np.argmax(np.where(gap, spans, -1)))
        longest, start = str(int(spans[at])), clock(bounds[at])
    return [str(interval), str(expected), available, str(int(gap.sum())),
            longest, start]


def figure_slots(day, interval, expected):
    """A slot with a row is there, a run of empty slots is a gap."""
    held = np.unique(day['times'] // interval)
    held = held[held < expected]
    available = len(held) * 1000 // expected if expected else 0
    bounds = np.concatenate(([-1], held, [expected]))
    empty = np.diff(bounds) - 1
    longest, start = '', ''
    if (empty > 0).any():
        at = int(np.argmax(empty))
        longest = str(int(empty[at]) * interval)
        start = clock((bounds[at] + 1) * interval)
    return [str(interval), str(expected),
            '%d.%d' % (available // 10, available % 10),
            str(int((empty > 0).sum())), longest, start]


def main():
    program, folder = sys.argv[1], sys.argv[2]
    tail, header, values = learn(program)
    pattern = re.compile(r'^(\d{4})-(\d{2})-(\d{2})' + re.escape(tail) + '$')
    files = {}
    for name in os.listdir(folder):
        found = pattern.match(name)
        if not found:
            continue
        try:
            files[datetime.date(*map(int, found.groups()))] = name
        except ValueError:
            continue
    print(HEADER)
    if not files:
        return 0
    days = {}
    for date, name in files.items():
        days[date] = count_day(os.path.join(folder, name), date.isoformat(),
                               header, values)
    common = most_common([d['interval'] for d in days.values()
                          if d['interval'] > 0])
    date = min(files)
    while date <= max(files):
        if date not in files:
            print('%s,,0,,,,,0.0,,,,,,,' % date.isoformat())
        else:
            day = days[date]
            interval = day['interval'] or common
            print(','.join([date.isoformat(), files[date], str(day['rows']),
                            day.get('first', ''), day.get('last', '')]
                           + figure(day, interval)
                           + [str(day['repeated']), str(day['conflicting']),
                              str(day['out_of_order']), str(day['other'])]))
        date += datetime.timedelta(days=1)
    return 0


if __name__ == '__main__':
    sys.exit(main())
