#!/usr/bin/env python3
"""The report's page in a real browser.

An archive is made with the program itself: a complete day, a missing one,
a day converted twice (complete, and marked for its repeated rows), a day
half there. The page must be valid HTML that needs nothing from elsewhere;
headless Chromium draws it, and the cells of those days must have their
colours where the page's fixed layout puts them. A year of days with gaps,
repeats and conflicts must make a page under 1 MB.

usage: report_page_test.py BIN_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image

COLOURS = {
    'complete': (0x1a, 0x96, 0x41),
    '50': (0xfd, 0xae, 0x61),
    'missing': (0xd7, 0x19, 0x1c),
    'mark': (0, 0, 0),
}
# The page's layout, in pixels: body padding, heading, year label, a month,
# a day cell and the space after it, a month's name.
PAD, HEADING, YEAR_LABEL, MONTH, STEP, MONTH_NAME = 8, 32, 48, 106, 14, 14


def raw_day(day_of_year, minutes, value='1'):
    return ''.join('0,2016,%d,%02d%02d,-7,%s,2,3,4,5,6\n'
                   % (day_of_year, m // 60, m % 60, value) for m in minutes)


def convert(binary, folder, text, *options):
    path = os.path.join(folder, 'in.raw')
    with open(path, 'w') as stream:
        stream.write(text)
    subprocess.run([binary, *options, '-C', folder, path], check=True,
                   stdout=subprocess.DEVNULL)
    os.remove(path)


def report(binary, folder):
    done = subprocess.run([binary, '--report=html', '-C', folder],
                          stdout=subprocess.PIPE, check=True)
    return done.stdout


def cell_centre(month, day):
    x = PAD + YEAR_LABEL + (month - 1) * MONTH + (day - 1) % 7 * STEP + 6
    y = PAD + HEADING + MONTH_NAME + (day - 1) // 7 * STEP + 6
    return x, y


def near(pixel, colour):
    return all(abs(a - b) <= 3 for a, b in zip(pixel[:3], colour))


# The charts' colours: the plot, the line, a mark, a band.
PLOT, LINE, MARK, BAND = (0xfb, 0xfb, 0xf2), (0x2b, 0x6c, 0xb0), \
    (0xff, 0, 0), (0xff, 0xd9, 0x66)


def chart_checks(binary, work):
    """A day of minute rows whose V1 has a spike at 06:00, sits at one
    value from 12:00 to 14:00 and, like every column, has no row from
    18:00 to 19:00: its chart, drawn by Chromium, shows the spike in red
    at a quarter of the way across, the run as a band from half to
    fourteen twenty-fourths, and no line over the gap."""
    folder = os.path.join(work, 'charts')
    os.mkdir(folder)
    lines = []
    for m in range(1440):
        if 18 * 60 <= m < 19 * 60:
            continue
        v1 = 1000 if m == 360 else 500 if 720 <= m <= 840 else 100 + m % 7
        lines.append('0,2016,70,%02d%02d,-7,1,2,3,4,%d,6\n'
                     % (m // 60, m % 60, v1))
    convert(binary, folder, ''.join(lines))
    limits = os.path.join(work, 'limits.csv')
    with open(limits, 'w') as stream:
        stream.write('column,min,max,spike,flat\nV1 (mV),0,1200,300,60\n')
    page = subprocess.run([binary, '--report=html', '--values',
                           '--limits=' + limits, '--from=2016-03-10',
                           '--to=2016-03-10', '-C', folder],
                          stdout=subprocess.PIPE, check=True).stdout
    path = os.path.join(work, 'charts.html')
    with open(path, 'wb') as stream:
        stream.write(page)
    failures = []
    tidy = subprocess.run(['tidy', '-q', '-e', '--drop-empty-elements', 'no',
                           path], stderr=subprocess.PIPE, text=True)
    if tidy.returncode != 0 or re.search(r'<script|https?:', page.decode()):
        failures.append('the charts page: %s' % tidy.stderr[:2000])
    shot = os.path.join(work, 'charts.png')
    subprocess.run(['chromium', '--headless', '--no-sandbox', '--disable-gpu',
                    '--hide-scrollbars', '--force-device-scale-factor=1',
                    '--window-size=1200,2600', '--screenshot=' + shot,
                    'file://' + path], check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    image = Image.open(shot).convert('RGB')
    width, height = image.size
    pixels = image.load()
    band = [(x, y) for y in range(height) for x in range(width)
            if near(pixels[x, y], BAND)]
    if not band:
        return failures + ['no band of a flat run on the charts']
    top, bottom = min(y for _, y in band), max(y for _, y in band)
    plot = [x for y in range(top, bottom + 1, 7) for x in range(width)
            if near(pixels[x, y], PLOT)]
    if not plot:
        return failures + ['no plot around the band']
    left = min(plot) - 1  # the plot's frame

    def at(fraction):
        return left + round(fraction * 1000)

    band_left = min(x for x, _ in band)
    band_right = max(x for x, _ in band)
    if abs(band_left - at(12 / 24)) > 2 or abs(band_right - at(14 / 24)) > 2:
        failures.append('the flat run drawn from %d to %d, not %d to %d'
                        % (band_left, band_right, at(12 / 24), at(14 / 24)))
    red = [x for y in range(top, bottom + 1) for x in range(width)
           if near(pixels[x, y], MARK)]
    if not red or any(abs(x - at(6 / 24)) > 3 for x in red):
        failures.append('the spike marked at %s, not at %d'
                        % (sorted(set(red))[:8], at(6 / 24)))

    def blue(x):
        return any(pixels[x, y][2] - pixels[x, y][0] > 30
                   for y in range(top, bottom + 1))

    drawn_in_gap = [x for x in range(at(18 / 24) + 2, at(19 / 24) - 1)
                    if blue(x)]
    if drawn_in_gap or not blue(at(17 / 24)) or not blue(at(20 / 24)):
        failures.append('the line over the gap at %s; beside it at %s, %s'
                        % (drawn_in_gap[:5], blue(at(17 / 24)),
                           blue(at(20 / 24))))
    return failures


def main():
    binary = os.path.join(sys.argv[1], 'ferrow')
    failures = []
    with tempfile.TemporaryDirectory() as work:
        archive = os.path.join(work, 'archive')
        os.mkdir(archive)
        quarters = range(0, 1440, 15)
        # 2016-02-28 complete, 02-29 missing, 03-01 converted twice,
        # 03-02 half there.
        convert(binary, archive, raw_day(59, quarters) + raw_day(61, quarters)
                + raw_day(62, range(0, 720, 15)))
        convert(binary, archive, raw_day(61, quarters))
        page = report(binary, archive)
        path = os.path.join(work, 'page.html')
        with open(path, 'wb') as stream:
            stream.write(page)

        text = page.decode()
        for pattern in (r'<script', r'\bsrc=', r'\bhref=', r'url\(',
                        r'@import', r'https?:'):
            if re.search(pattern, text):
                failures.append('the page reaches out: %s' % pattern)
        tidy = subprocess.run(['tidy', '-q', '-e', '--drop-empty-elements',
                               'no', path], stderr=subprocess.PIPE, text=True)
        if tidy.returncode != 0:
            failures.append('tidy: %s' % tidy.stderr[:2000])

        shot = os.path.join(work, 'page.png')
        subprocess.run(['chromium', '--headless', '--no-sandbox',
                        '--disable-gpu', '--hide-scrollbars',
                        '--force-device-scale-factor=1',
                        '--window-size=1400,700', '--screenshot=' + shot,
                        'file://' + path], check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        image = Image.open(shot).convert('RGB')
        for what, (month, day), colour, dx in (
                ('a complete day', (2, 28), 'complete', 0),
                ('a missing day', (2, 29), 'missing', 0),
                ('a day twice, inside', (3, 1), 'complete', 0),
                ('a day twice, its mark', (3, 1), 'mark', -5),
                ('a day half there', (3, 2), '50', 0),
                ('the complete day, unmarked', (2, 28), 'complete', -5)):
            x, y = cell_centre(month, day)
            pixel = image.getpixel((x + dx, y))
            if not near(pixel, COLOURS[colour]):
                failures.append('%s at (%d, %d): %s, not %s'
                                % (what, x + dx, y, pixel, colour))

        # A year, each day with a gap somewhere, every tenth doubled,
        # every seventh with a conflict.
        year = os.path.join(work, 'year')
        os.mkdir(year)
        text = ''
        for day in range(1, 367):
            hole = day * 37 % 1380
            minutes = [m for m in quarters if not hole <= m < hole + 60]
            text += raw_day(day, minutes)
            if day % 7 == 0:
                text += raw_day(day, minutes[:1], '9')
        convert(binary, year, text)
        convert(binary, year,
                ''.join(raw_day(day, quarters[:3]) for day in range(10, 367, 10)))
        size = len(report(binary, year))
        print('a year of days: %d bytes' % size)
        if size >= 1000000:
            failures.append('a year of days takes %d bytes' % size)
        failures += chart_checks(binary, work)

        # A year of ferrow-g's fifteen columns with its values charted: a
        # chart holds at most four points a pixel column, so the page's
        # size does not grow with the rows a day.
        g_year = os.path.join(work, 'g_year')
        os.mkdir(g_year)
        text = ''.join(
            '0,2016,%d,%02d%02d,-7,%s\n' % (
                day, m // 60, m % 60,
                ','.join('%.3f' % ((day * 131 + m * 17 + c * 7) % 997 / 7.0)
                         for c in range(14)))
            for day in range(1, 367) for m in range(0, 1440, 10))
        convert(os.path.join(os.path.dirname(binary), 'ferrow-g'), g_year,
                text)
        size = len(subprocess.run(
            [os.path.join(os.path.dirname(binary), 'ferrow-g'),
             '--report=html', '--values', '-C', g_year],
            stdout=subprocess.PIPE, check=True).stdout)
        print('a year of charts for ferrow-g: %d bytes' % size)
        if size >= 3000000:
            failures.append('a year of charts takes %d bytes' % size)
    for failure in failures:
        print('FAIL: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
