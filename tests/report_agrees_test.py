#!/usr/bin/env python3
"""`--report=csv` against the pandas script in bench/, an independent
working of the same figures, over daily files of every odd layout: odd
times, cut-off rows, the header again, rows of another day, repeats,
conflicts, rows out of order, a file of one row, one of the header only,
an empty one, a missing day, a year of days with gaps, and loggers whose
seconds wander within their slots.

usage: report_agrees_test.py BIN_DIR
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.join(HERE, '..', 'bench')
SCRIPT = os.path.join(BENCH, 'report_pandas.py')
VALUES_SCRIPT = os.path.join(BENCH, 'values_pandas.py')
sys.path.insert(0, BENCH)
import values_agree  # noqa: E402


def raw_day(day_of_year, minutes, value='1'):
    return ''.join('0,2016,%d,%02d%02d,-7,%s,2,3,4,5,6\n'
                   % (day_of_year, m // 60, m % 60, value) for m in minutes)


def raw_times(day_of_year, times):
    return ''.join('%d,2016,%d,%02d%02d,-7,1,2,3,4,5,6\n'
                   % (t % 60, day_of_year, t // 3600, t // 60 % 60)
                   for t in times)


def wandering(slot, seed, skip=()):
    """A row in every slot but those skipped, at a second that wanders."""
    return [k * slot + (k * k * 31 + k * seed + 7) % slot
            for k in range(86400 // slot) if k not in skip]


def convert(binary, folder, text):
    path = os.path.join(folder, 'in.raw')
    with open(path, 'w') as stream:
        stream.write(text)
    subprocess.run([binary, '-C', folder, path], check=True,
                   stdout=subprocess.DEVNULL)
    os.remove(path)


def name(date):
    return '%s_ZORL_Raw_Data_SN107.csv' % date


def compare(binary, folder, what):
    ours = subprocess.run([binary, '--report=csv', '-C', folder],
                          stdout=subprocess.PIPE, check=True).stdout
    theirs = subprocess.run([sys.executable, SCRIPT, binary, folder],
                            stdout=subprocess.PIPE, check=True).stdout
    if ours == theirs:
        print('%s: %d days agree' % (what, ours.count(b'\n') - 1))
        return 0
    ours_lines, theirs_lines = ours.splitlines(), theirs.splitlines()
    for a, b in zip(ours_lines, theirs_lines):
        if a != b:
            print('FAIL: %s:\n  report %s\n  pandas %s' % (what, a, b))
            break
    else:
        print('FAIL: %s: %d lines, pandas %d' % (what, len(ours_lines),
                                                 len(theirs_lines)))
    return 1


def compare_values(binary, folder, what, limits=None):
    """--report=csv --values against the pandas working of its figures."""
    extra = ['--limits=' + limits] if limits else []
    ours = subprocess.run([binary, '--report=csv', '--values', '-C', folder]
                          + extra, stdout=subprocess.PIPE,
                          check=True).stdout.decode()
    theirs = subprocess.run([sys.executable, VALUES_SCRIPT, binary, folder]
                            + ([limits] if limits else []),
                            stdout=subprocess.PIPE, check=True).stdout.decode()
    difference = values_agree.first_difference(ours, theirs)
    if difference is None:
        print('%s: %d value lines agree' % (what, ours.count('\n') - 1))
        return 0
    print('FAIL: %s:\n  report %s\n  pandas %s' % ((what,) + difference))
    return 1


def main():
    binary = os.path.join(sys.argv[1], 'ferrow')
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        odd = os.path.join(work, 'odd')
        os.mkdir(odd)
        # Days 60 to 66 of 2016: 02-29 to 03-06.
        convert(binary, odd, raw_day(60, range(0, 1440, 15))
                + raw_day(62, [0]) + raw_day(64, range(0, 600, 10)))
        with open(os.path.join(odd, name('2016-02-29')), 'rb') as stream:
            header = stream.read().split(b'\r\n')[0] + b'\r\n'

        def row(date, time, value=b'1'):
            return (date.encode() + b' ' + time.encode() + b',-7,' + value
                    + b',2,3,4,5,6,,,,\r\n')

        layouts = {
            # Odd times, a repeat, a conflict, rows out of order.
            '2016-03-01': header + row('2016-03-01', '24:00:00')
            + row('2016-03-01', '23:75:00') + row('2016-03-01', '-1:00:00')
            + row('2016-03-01', '00:15:00') + row('2016-03-01', '00:15:00')
            + row('2016-03-01', '00:15:00', b'9')
            + row('2016-03-01', '00:00:00') + row('2016-03-01', '12:75:00')
            + row('2016-03-01', '13:15:00'),
            # Other lines: a note, the header again, another day's row, a
            # row with a value too many, a cut-off row at the end.
            '2016-03-03': header + row('2016-03-03', '01:00:00') + b'note\r\n'
            + header + row('2016-03-02', '02:00:00')
            + row('2016-03-03', '03:00:00')[:-2] + b',7\r\n'
            + row('2016-03-03', '04:00:00') + b'2016-03-03 05:0',
            '2016-03-05': header,
            '2016-03-06': b'',
        }
        for date, text in layouts.items():
            with open(os.path.join(odd, name(date)), 'wb') as stream:
                stream.write(text)
        failures += compare(binary, odd, 'odd layouts')
        failures += compare_values(binary, odd, 'odd layouts')

        year = os.path.join(work, 'year')
        os.mkdir(year)
        text = ''
        for day in range(1, 367):
            hole = day * 37 % 1380
            minutes = [m for m in range(0, 1440, 15)
                       if not hole <= m < hole + 60 + day % 5 * 15]
            text += raw_day(day, minutes)
            if day % 7 == 0:
                text += raw_day(day, minutes[:2], '9')
        convert(binary, year, text)
        failures += compare(binary, year, 'a year with gaps')

        # Loggers whose seconds wander within their slots, some slots
        # empty, beside loggers at exact steps with an odd phase.
        slots = os.path.join(work, 'slots')
        os.mkdir(slots)
        convert(binary, slots, raw_times(1, wandering(120, 17))
                + raw_times(2, wandering(120, 5, set(range(30, 65))))
                + raw_times(3, wandering(300, 11, set(range(0, 12)) | {287}))
                + raw_times(4, range(17, 86400, 60))
                + raw_times(5, wandering(600, 3, {1, 2, 40, 41, 42, 143}))
                + raw_times(6, wandering(60, 13)[:700] + [43217, 50000]))
        failures += compare(binary, slots, 'slots')

        # Values of every kind, with limits that flag them: numbers written
        # several ways, empties and text, runs at one value, spikes, values
        # at and beyond the limits, rows out of order and repeated.
        checked = os.path.join(work, 'values')
        os.mkdir(checked)
        kinds = ['1', '1.0', '+1', '1e0', '', 'x', '-0', '2.50', '.5', '7.',
                 '1e-3', '1E2', 'NAN', ' 3', '1.2.3']
        text = ''
        for day in (10, 11):
            for minute in range(0, 1440, 3):
                k = minute // 3 * 7 + day
                values = [kinds[k % len(kinds)], str(k % 11),
                          '900' if k % 97 == 0 else str(100 + k % 3),
                          '5' if 300 <= minute < 400 else str(k % 5),
                          str(k % 13 - 6), '0', '0', '0', '0', '0', '0']
                text += '0,2016,%d,%02d%02d,%s\n' % (
                    day, minute // 60, minute % 60, ','.join(values))
            # Again, out of order, other values: not taken.
            text += '0,2016,%d,0003,-7,9,9,9,9,9,9,9,9,9,9\n' % day
        convert(binary, checked, text)
        limits = os.path.join(work, 'limits.csv')
        with open(limits, 'w') as stream:
            stream.write('column,min,max,spike,flat\n'
                         'Ambient temperature (C),0,10,,\n'
                         'Ambient pressure (kPa),,,300,\n'
                         'Inside temperature (C),-1,5,2,20\n'
                         'Humidity (%),-5,5,4,\n')
        failures += compare_values(binary, checked, 'values', limits)
        failures += compare_values(binary, year, 'a year with gaps')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
