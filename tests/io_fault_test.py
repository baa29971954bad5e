#!/usr/bin/env python3
"""The I/O-fault sweep: the k-th call of one kind (open, write, fsync,
ftruncate, rename) fails with EIO or ENOSPC, for every k that a run
reaches on its own files, in a plain run, one with --rejects and one with
--state. Each faulted run must end with status 1 and one message that
names a file and the reason, and leave the files as promised: a plain run
every daily and reject file ending on a whole line, with what they held
before untouched; a --state run files and saved position that agree, so
that the next run gives exactly what one uninterrupted run gives.

usage: io_fault_test.py BIN_DIR PROGRAM
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROFILES = {'ferrow': 11, 'ferrow-g': 15}
CALLS = ('openat', 'write', 'fsync', 'ftruncate', 'rename')
ERRORS = {'EIO': 'Input/output error', 'ENOSPC': 'No space left on device'}
MODES = {
    'plain': ['-C', 'out'],
    'rejects': ['-C', 'out', '--rejects=out/rejects.raw'],
    'state': ['--state=st/state', '-C', 'out', '--rejects=out/rejects.raw'],
}


def make_input(values):
    lines = []
    for n in range(120):
        fields = [str(n % 60), '2016', str(59 + n // 30), '%04d' % n]
        fields += ['%d.%d' % (n, v) for v in range(values)]
        lines.append(','.join(fields).encode() + b'\r\n')
        if n % 17 == 3:
            lines.append(b'not a record %d\r\n' % n)
    return b''.join(lines)


def touched(line, run):
    """The file in the run's folder that the traced call names, relative to
    the folder, or None."""
    line = re.sub(r'AT_FDCWD<[^>]*>', '', line)
    for path in re.findall(r'"([^"]*)"|<([^>]*)>', line):
        path = path[0] or path[1]
        if path.startswith(run + '/'):
            return path[len(run) + 1:]
        if re.match(r'(out|st)/', path):
            return path
    return None


def named(path):
    """What the message about a failed call on path must name: the state
    file for its temporary files, its folder and its lock too."""
    if path.startswith('st'):
        return 'st/state'
    return path.rstrip('/')


def files_of(folder):
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), 'rb') as stream:
            found[name] = stream.read()
    return found


def main():
    bin_dir, program = sys.argv[1], sys.argv[2]
    binary = os.path.join(os.path.abspath(bin_dir), program)
    full = make_input(PROFILES[program])
    first = full[:full.find(b'\n', len(full) // 3) + 1]
    work = tempfile.mkdtemp()
    environment = dict(os.environ)
    # A sanitizer's own calls fail too, before the program starts: its
    # leak check cannot work under strace, and its report must not wait for
    # a symbolizer whose pipe fails.
    environment['ASAN_OPTIONS'] = (environment.get('ASAN_OPTIONS', '') +
                                   ':detect_leaks=0:symbolize=0')
    failures = 0
    faults = 0

    def fail(text):
        nonlocal failures
        failures += 1
        if failures <= 10:
            print('FAIL: ' + text)

    try:
        for name, data in (('first.raw', first), ('full.raw', full)):
            with open(os.path.join(work, name), 'wb') as stream:
                stream.write(data)
        reference = os.path.join(work, 'reference')
        os.makedirs(os.path.join(reference, 'out'))
        for name in ('first.raw', 'full.raw'):
            subprocess.run([binary] + MODES['rejects'] + ['../' + name],
                           cwd=reference, check=True,
                           stdout=subprocess.DEVNULL)
        once = os.path.join(work, 'once')
        os.makedirs(os.path.join(once, 'out'))
        subprocess.run([binary] + MODES['rejects'] + ['../full.raw'],
                       cwd=once, check=True, stdout=subprocess.DEVNULL)
        for mode, options in MODES.items():
            # What a --state run over the grown input must end with: the
            # input converted once; plain runs append, so theirs is both.
            expected = files_of(os.path.join(
                once if mode == 'state' else reference, 'out'))
            for call in CALLS:
                for error, reason in ERRORS.items():
                    k = 0
                    while True:
                        k += 1
                        run = os.path.join(work, 'run')
                        shutil.rmtree(run, ignore_errors=True)
                        for folder in ('st', 'out'):
                            os.makedirs(os.path.join(run, folder))
                        subprocess.run([binary] + options + ['../first.raw'],
                                       cwd=run, check=True,
                                       stdout=subprocess.DEVNULL)
                        before = files_of(os.path.join(run, 'out'))
                        trace = os.path.join(work, 'trace')
                        done = subprocess.run(
                            ['strace', '-f', '-o', trace, '-y', '-e',
                             'trace=' + call, '-e',
                             'inject=%s:error=%s:when=%d' % (call, error, k),
                             binary] + options + ['../full.raw'],
                            cwd=run, env=environment, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, check=False,
                            timeout=60)
                        with open(trace, errors='replace') as stream:
                            injected = [line for line in stream
                                        if '(INJECTED)' in line]
                        if not injected:
                            break
                        # Only the calls on the run's own files: not the
                        # loader's, the input's or the standard streams'.
                        path = touched(injected[0], run)
                        if path is None:
                            continue
                        faults += 1
                        where = '%s %s #%d %s' % (mode, call, k, error)
                        lines = done.stdout.decode(errors='replace').split(
                            '\n')
                        errors = [line for line in lines
                                  if line.startswith('Error: ')]
                        if done.returncode != 1:
                            fail('%s: status %d' % (where, done.returncode))
                        if (len(errors) != 1 or reason not in errors[0] or
                                named(path) not in errors[0]):
                            fail('%s: printed %s' % (where, lines))
                        after = files_of(os.path.join(run, 'out'))
                        if mode != 'state':
                            for name, content in after.items():
                                if (not content.startswith(
                                        before.get(name, b'')) or
                                        (content and
                                         not content.endswith(b'\n'))):
                                    fail('%s: %s is not old data and whole '
                                         'lines' % (where, name))
                            continue
                        rerun = subprocess.run(
                            [binary] + options + ['../full.raw'], cwd=run,
                            env=environment, stdout=subprocess.PIPE,
                            check=False)
                        if (rerun.returncode != 0 or
                                files_of(os.path.join(run, 'out')) !=
                                expected):
                            fail('%s: the run after it: status %d, files %s'
                                 % (where, rerun.returncode,
                                    sorted(files_of(os.path.join(
                                        run, 'out')))))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print('%s: %d faults injected, %d failed' % (program, faults, failures))
    return 1 if failures or faults == 0 else 0


if __name__ == '__main__':
    sys.exit(main())
