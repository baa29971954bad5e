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
    for failure in failures:
        print('FAIL: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
