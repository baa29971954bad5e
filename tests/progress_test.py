#!/usr/bin/env python3
"""The progress line, through a pseudo-terminal.

A run is made to last a few seconds by delaying each of its reads (strace
injects the delay) or by feeding standard input slowly. With standard error
a terminal, the line must appear, be redrawn in place, keep within the
terminal's width and be cleared at the end; standard output and the daily
files must be byte for byte those of a run without it. Where standard error
is not a terminal, or --no-progress is given, nothing may be shown; with
--progress it is shown anyway. A short run shows nothing.

The Windows programs run under Wine, whose console stands for the terminal
and adds its own escape sequences, taken out here; reads cannot be delayed
there, so only standard input fed slowly makes a long run.

usage: progress_test.py BIN_DIR
"""
import fcntl
import os
import re
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

COLUMNS = 72
SIZE = r'\d+(?:\.\d)? (?:B|KiB|MiB|GiB)'
SIZED = re.compile(r'^(?P<name>.+): %s of (?P<total>%s) \((?P<percent>\d+)%%\),'
                   r' %s/s(?:, \d+:\d\d left)?$'
                   % (SIZE, SIZE, SIZE))
UNSIZED = re.compile(r'^\(standard input\): %s, %s/s$' % (SIZE, SIZE))
# Every read delayed by a quarter of a second: the runs below last seconds.
DELAYED_READ = ['strace', '-f', '-qq', '-o', os.devnull, '-e', 'trace=read',
                '-e', 'inject=read:delay_exit=250000']

WINDOWS = os.environ.get('FERROW_SYSTEM') == 'windows'
ESCAPE = re.compile(r'\x1b\[[?0-9;]*[A-Za-z]')

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def raw_days(first_day, days):
    lines = []
    for day in range(first_day, first_day + days):
        for minute in range(0, 1440):
            for second in range(0, 60, 5):
                lines.append('%d,2014,%d,%02d%02d,-7,21.5,101.3,22.0,45.0,'
                             '1,2,3,4,5,6\n'
                             % (second, day, minute // 60, minute % 60))
    return ''.join(lines).encode()


def terminal():
    """A pseudo-terminal COLUMNS wide: (master, slave)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ,
                struct.pack('HHHH', 24, COLUMNS, 0, 0))
    return master, slave


def read_all(master, into):
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the slave side closed
            return
        if not chunk:
            return
        into.append(chunk)


def run(command, cwd, stderr_terminal=True, stdin_chunks=None):
    """Runs command; returns (status, stdout, stderr bytes)."""
    master = slave = None
    if stderr_terminal:
        master, slave = terminal()
        err = slave
    else:
        err = subprocess.PIPE
    # A sanitized program's leak check cannot work under strace.
    environment = dict(os.environ)
    environment['ASAN_OPTIONS'] = (environment.get('ASAN_OPTIONS', '') +
                                   ':detect_leaks=0').lstrip(':')
    process = subprocess.Popen(
        command, cwd=cwd, env=environment, stdout=subprocess.PIPE, stderr=err,
        stdin=subprocess.PIPE if stdin_chunks is not None else
        subprocess.DEVNULL)
    received = []
    reader = None
    if stderr_terminal:
        os.close(slave)
        reader = threading.Thread(target=read_all, args=(master, received))
        reader.start()
    if stdin_chunks is not None:
        for chunk in stdin_chunks:
            process.stdin.write(chunk)
            process.stdin.flush()
            time.sleep(0.25)
        process.stdin.close()
    out = process.stdout.read()
    if not stderr_terminal:
        received.append(process.stderr.read())
    status = process.wait()
    if reader is not None:
        reader.join()
        os.close(master)
    return status, out, b''.join(received)


def drawn_lines(err, name):
    """The lines drawn, in order, after checking how they were drawn: each
    begins with CR, keeps to the width, and the last is cleared."""
    text = err.decode('utf-8')
    if WINDOWS:
        # The console starts at the line's start without the first CR, and
        # clears a line of spaces by erasing to the line's end.
        text = text.replace('\x1b[K', ' \r')
        text = '\r' + ESCAPE.sub('', text).lstrip('\r')
    check(text.startswith('\r'), '%s: the line does not start at CR: %r'
          % (name, text[:80]))
    parts = text.split('\r')[1:]
    check(len(parts) >= 3, '%s: drawn %d times' % (name, len(parts)))
    if len(parts) < 3:
        return []
    # The end: CR, as many spaces as the last line took, CR.
    check(parts[-1] == '' and parts[-2].strip() == '',
          '%s: not cleared at the end: %r' % (name, text[-120:]))
    shown = [part.rstrip(' ') for part in parts[:-2]]
    for part in parts:
        check(len(part) <= COLUMNS - 1, '%s: wider than the terminal: %r'
              % (name, part))
    check('\n' not in text, '%s: a line end in the progress' % name)
    return shown


def test_file(binary, work):
    data = raw_days(145, 8)
    os.makedirs(os.path.join(work, 'plain'))
    os.makedirs(os.path.join(work, 'shown'))
    # A long name, to be cut from its start to fit the terminal.
    name = 'a-download-from-a-station-with-a-long-name-' + 'x' * 40 + '.raw'
    with open(os.path.join(work, name), 'wb') as stream:
        stream.write(data)
    status, plain_out, plain_err = run(
        [binary, '-C', 'plain', name], work, stderr_terminal=False)
    check(status == 0 and plain_err == b'', 'plain run: %d %r'
          % (status, plain_err))
    status, out, err = run(DELAYED_READ + [binary, '-C', 'shown', name], work)
    check(status == 0, 'shown run: status %d' % status)
    check(out == plain_out, 'shown run: standard output differs: %r' % out)
    for day in os.listdir(os.path.join(work, 'plain')):
        with open(os.path.join(work, 'plain', day), 'rb') as one, \
                open(os.path.join(work, 'shown', day), 'rb') as other:
            check(one.read() == other.read(), 'daily file %s differs' % day)
    shown = drawn_lines(err, 'file')
    percents = []
    for line in shown:
        match = SIZED.match(line)
        check(match is not None, 'file: line %r' % line)
        if match is None:
            continue
        check(match.group('name').startswith('...') and
              match.group('name').endswith('x.raw'),
              'file: the name is not cut from its start: %r' % line)
        check(match.group('total') == '%.1f MiB' % (len(data) / 2**20),
              'file: size %r' % match.group('total'))
        percents.append(int(match.group('percent')))
    check(percents == sorted(percents) and len(set(percents)) >= 2,
          'file: percentages %r' % percents)


def test_standard_input(binary, work):
    data = raw_days(150, 8)
    chunks = [data[i:i + len(data) // 12] for i in
              range(0, len(data), len(data) // 12)]
    os.makedirs(os.path.join(work, 'stdin'))
    status, out, err = run([binary, '-C', 'stdin', '-'], work,
                           stdin_chunks=chunks)
    check(status == 0 and out == b'Processing - . . .\n',
          'standard input: %d %r' % (status, out))
    for line in drawn_lines(err, 'standard input'):
        check(UNSIZED.match(line) is not None, 'standard input: line %r' % line)


def test_report(binary, work):
    os.makedirs(os.path.join(work, 'archive'))
    with open(os.path.join(work, 'days.raw'), 'wb') as stream:
        stream.write(raw_days(160, 8))
    subprocess.run([binary, '-C', 'archive', 'days.raw'], cwd=work,
                   check=True, stdout=subprocess.DEVNULL)
    command = [binary, '--report=csv', '-C', 'archive']
    status, plain_out, _ = run(command, work, stderr_terminal=False)
    status, out, err = run(DELAYED_READ + command, work)
    check(status == 0 and out == plain_out, 'report: %d, output differs'
          % status)
    for line in drawn_lines(err, 'report'):
        match = SIZED.match(line)
        check(match is not None and match.group('name') == 'archive',
              'report: line %r' % line)


def test_not_shown(binary, work):
    """Where the line must not show, and where --progress shows it; each
    run but the short one lasts seconds."""
    os.makedirs(os.path.join(work, 'quiet'))
    data = raw_days(170, 6)
    with open(os.path.join(work, 'quiet.raw'), 'wb') as stream:
        stream.write(data[:100000])
    slowly = [data[i:i + len(data) // 10] for i in
              range(0, len(data), len(data) // 10)]
    command = [binary, '-C', 'quiet', '-']
    cases = [
        ('standard error a pipe', command, False, slowly, False),
        ('--no-progress on a terminal', command + ['--no-progress'], True,
         slowly, False),
        ('a short run on a terminal', command[:-1] + ['quiet.raw'], True,
         None, False),
        ('--progress into a pipe', command + ['--progress'], False, slowly,
         True),
    ]
    for name, command, on_terminal, chunks, shown in cases:
        status, _, err = run(command, work, stderr_terminal=on_terminal,
                             stdin_chunks=chunks)
        check(status == 0, '%s: status %d' % (name, status))
        if shown:
            for line in drawn_lines(err, name):
                check(UNSIZED.match(line) is not None, '%s: %r' % (name, line))
        elif WINDOWS:
            # Wine's console shows and hides its cursor around any output.
            check(ESCAPE.sub('', err.decode()) == '',
                  '%s: showed %r' % (name, err[:200]))
        else:
            check(err == b'', '%s: showed %r' % (name, err[:200]))


def main():
    binary = os.path.join(sys.argv[1], 'ferrow')
    with tempfile.TemporaryDirectory() as work:
        if not WINDOWS:
            test_file(binary, work)
            test_report(binary, work)
        test_standard_input(binary, work)
        test_not_shown(binary, work)
    for failure in failures:
        print('FAIL:', failure)
    if failures:
        sys.exit(1)
    print('ok')


if __name__ == '__main__':
    main()
