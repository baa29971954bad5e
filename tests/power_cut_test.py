#!/usr/bin/env python3
"""The power-cut test: what a disk may hold after the power fails at any
point of a --state run, and whether the next runs then end exactly as one
uninterrupted run.

A run is traced with strace (every file-changing call, with its data).
The calls are replayed on a model of the disk, and after each call k the
model gives the states a power cut there may leave (the model is written
down in docs/design.md, "Power cuts"):

- a file holds what its last sync made durable, and of what was written
  to it since, nothing, a part up to a line end, or all;
- a name created, removed or renamed in a directory since that directory's
  last sync may or may not have reached the disk: either all such changes
  did, or none did;
- a synced file and a synced directory entry survive.

Each state is laid out in a fresh folder, the same command is run on it
twice, as a timer would, and every daily, reject and state file must then
be what one plain run over the same input makes, byte for byte.

usage: power_cut_test.py BIN_DIR PROGRAM
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROFILES = {'ferrow': 11, 'ferrow-g': 15}
TRACED = ('openat,write,ftruncate,fsync,fdatasync,rename,renameat,renameat2,'
          'unlink,unlinkat,close')
CALL = re.compile(r'^\d+ +(\w+)\((.*)\) += (-?\d+)(?:<([^>]*)>)?')
HEX = re.compile(r'"((?:\\x[0-9a-f]{2})*)"')
FD = re.compile(r'^(-?\d+|AT_FDCWD)<((?:\\x[0-9a-f]{2})*)>')
IDENTITY = re.compile(r'^identity \d+ \d+$')


def unhex(text):
    return bytes.fromhex(text.replace('\\x', ''))


def make_input(values):
    """Four days of records, lines that are no records among them."""
    lines = []
    for n in range(160):
        fields = [str(n % 60), '2016', str(59 + n // 40), '%04d' % (n % 1440)]
        fields += ['%d.%d' % (n, v) for v in range(values)]
        lines.append(','.join(fields).encode() + b'\r\n')
        if n % 23 == 4:
            lines.append(b'not a record %d\r\n' % n)
    return b''.join(lines)


class Disk:
    """Files by path, each with what is durable and what is not yet."""

    def __init__(self, root):
        self.root = root
        self.inodes = {}   # number -> dict(content, synced)
        self.names = {}    # path -> inode number, as the run sees them
        self.durable = {}  # path -> inode number, as the disk holds them
        self.fds = {}      # descriptor -> inode number, or a directory path
        self.next_inode = 0
        for folder, _, files in os.walk(root):
            for name in files:
                path = os.path.join(folder, name)
                with open(path, 'rb') as stream:
                    content = stream.read()
                number = self.new_inode(content)
                self.inodes[number]['synced'] = content
                self.names[path] = self.durable[path] = number

    def new_inode(self, content=b''):
        self.next_inode += 1
        self.inodes[self.next_inode] = {
            'content': bytearray(content), 'synced': b''}
        return self.next_inode

    def mine(self, path):
        return path.startswith(self.root + os.sep)

    def apply(self, call, arguments, result, result_path):
        """Replays one call of the run."""
        if result < 0:
            return
        if call == 'openat':
            path = unhex(result_path).decode()
            if not self.mine(path):
                return
            if 'O_DIRECTORY' in arguments:
                self.fds[result] = ('folder', path)
                return
            if path not in self.names:
                self.names[path] = self.new_inode()
            if 'O_TRUNC' in arguments:
                del self.inodes[self.names[path]]['content'][:]
            self.fds[result] = ('file', self.names[path],
                                'O_APPEND' in arguments, [0])
            return
        if call in ('rename', 'unlink'):
            paths = [self.absolute(unhex(text).decode())
                     for text in HEX.findall(arguments)]
            if not self.mine(paths[0]):
                return
            if call == 'rename':
                self.names[paths[1]] = self.names.pop(paths[0])
            else:
                self.names.pop(paths[0], None)
            return
        found = FD.match(arguments)
        if not found or found.group(1) == 'AT_FDCWD':
            return
        descriptor = int(found.group(1))
        entry = self.fds.get(descriptor)
        if entry is None:
            return
        if call == 'close':
            del self.fds[descriptor]
            return
        if entry[0] == 'folder':
            if call in ('fsync', 'fdatasync'):
                folder = entry[1]
                for path in list(self.durable):
                    if os.path.dirname(path) == folder:
                        del self.durable[path]
                for path, number in self.names.items():
                    if os.path.dirname(path) == folder:
                        self.durable[path] = number
            return
        inode = self.inodes[entry[1]]
        if call == 'write':
            data = unhex(HEX.findall(arguments)[0])[:result]
            at = len(inode['content']) if entry[2] else entry[3][0]
            inode['content'][at:at + len(data)] = data
            entry[3][0] = at + len(data)
        elif call == 'ftruncate':
            size = int(arguments.split(', ')[-1])
            del inode['content'][size:]
            inode['content'].extend(b'\0' * (size - len(inode['content'])))
        elif call in ('fsync', 'fdatasync'):
            inode['synced'] = bytes(inode['content'])

    def absolute(self, path):
        return path if path.startswith('/') else os.path.join(self.root, path)

    def states(self):
        """The states a power cut now may leave: each as {path: bytes}."""
        seen = set()
        for names in (self.durable, self.names):
            for data in ('synced', 'half', 'all'):
                state = {}
                for path, number in names.items():
                    state[path] = self.content(self.inodes[number], data)
                key = hashlib.sha256(repr(sorted(state.items())).encode())
                if key.digest() not in seen:
                    seen.add(key.digest())
                    yield state

    @staticmethod
    def content(inode, data):
        current = bytes(inode['content'])
        synced = inode['synced']
        if data == 'all':
            return current
        if data == 'synced' or not current.startswith(synced):
            return synced
        # Half of what was written since the sync, up to a line end.
        half = current[:len(synced) + (len(current) - len(synced)) // 2]
        end = half.rfind(b'\n') + 1
        return current[:max(end, len(synced))]


def same_files(state_path):
    """A state file names each file it notes by its identity. Laid out
    anew, each file is another, but stands for the one the run wrote to (a
    --state run that does not merge renames no daily or reject file): its
    identity is put in the state."""
    if not os.path.exists(state_path):
        return
    with open(state_path, encoding='utf-8', errors='surrogateescape') as f:
        lines = f.read().split('\n')
    path = None
    for i, line in enumerate(lines):
        if line.startswith('pending-'):
            path = line.split(' ', 2)[2]
        elif IDENTITY.match(line) and path and os.path.exists(path):
            status = os.stat(path)
            lines[i] = 'identity %d %d' % (status.st_dev, status.st_ino)
    with open(state_path, 'w', encoding='utf-8',
              errors='surrogateescape') as f:
        f.write('\n'.join(lines))


def lay_out(state):
    for path, content in state.items():
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as stream:
            stream.write(content)


def files_of(root, folders=('out',)):
    found = {}
    for folder in folders:
        for name in sorted(os.listdir(os.path.join(root, folder))):
            if name.startswith('state.') and name != 'state.lock':
                continue
            with open(os.path.join(root, folder, name), 'rb') as stream:
                found[folder + '/' + name] = stream.read()
    return found


def main():
    bin_dir, program = sys.argv[1], sys.argv[2]
    binary = os.path.join(os.path.abspath(bin_dir), program)
    full = make_input(PROFILES[program])
    work = tempfile.mkdtemp()
    failures = 0
    states = 0
    try:
        root = os.path.join(work, 'run')
        for folder in ('st', 'out'):
            os.makedirs(os.path.join(root, folder))
        command = [binary, '--state=st/state', '-C', 'out',
                   '--rejects=out/rejects.raw', '../grow.raw']
        environment = dict(os.environ)
        environment['ASAN_OPTIONS'] = (
            environment.get('ASAN_OPTIONS', '') + ':detect_leaks=0')
        # Steps that cut lines anywhere, a CR from its LF included.
        for step, size in enumerate((2500, 7001, len(full))):
            with open(os.path.join(work, 'grow.raw'), 'wb') as stream:
                stream.write(full[:size])
            finished = full[:size].rfind(b'\n') + 1
            reference = os.path.join(work, 'reference')
            shutil.rmtree(reference, ignore_errors=True)
            os.makedirs(os.path.join(reference, 'out'))
            with open(os.path.join(work, 'finished.raw'), 'wb') as stream:
                stream.write(full[:finished])
            subprocess.run([binary, '-C', 'out', '--rejects=out/rejects.raw',
                            '../finished.raw'], cwd=reference, check=True,
                           stdout=subprocess.DEVNULL)
            expected = files_of(reference)

            disk = Disk(root)
            trace = os.path.join(work, 'trace')
            subprocess.run(['strace', '-f', '-o', trace, '-y', '-xx',
                            '-s', '4000000', '-e', 'trace=' + TRACED]
                           + command, cwd=root, check=True,
                           stdout=subprocess.DEVNULL, env=environment)
            calls = []
            with open(trace, encoding='ascii', errors='replace') as stream:
                for line in stream:
                    found = CALL.match(line)
                    if found:
                        calls.append(found.groups())
            # The state file names its files by absolute path: each cut is
            # laid out where the run was.
            traced = root + '.traced'
            os.rename(root, traced)
            for k in range(len(calls) + 1):
                if k > 0:
                    disk.apply(calls[k - 1][0], calls[k - 1][1],
                               int(calls[k - 1][2]), calls[k - 1][3] or '')
                for state in disk.states():
                    states += 1
                    cut = root
                    shutil.rmtree(cut, ignore_errors=True)
                    for folder in ('st', 'out'):
                        os.makedirs(os.path.join(cut, folder))
                    lay_out(state)
                    same_files(os.path.join(cut, 'st', 'state'))
                    outputs = [subprocess.run(
                        command, cwd=cut, env=environment,
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                        check=False).stdout for _ in range(2)]
                    got = files_of(cut)
                    with open(os.path.join(cut, 'st', 'state'), 'rb') as f:
                        saved = f.read()
                    position = re.search(rb'^position (\d+)$', saved, re.M)
                    if (got != expected or b'\npending-' in saved or
                            not position or int(position.group(1)) != finished):
                        failures += 1
                        if failures <= 5:
                            wrong = sorted(set(got.items()) ^
                                           set(expected.items()))
                            print('FAIL: step %d, cut after call %d (%s): %s'
                                  % (step, k, calls[k - 1][0] if k else '-',
                                     [name for name, _ in wrong][:4]
                                     or saved.decode(errors='replace')))
                            print(b''.join(outputs).decode(errors='replace'))
            shutil.rmtree(root)
            os.rename(traced, root)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print('%s: %d crash states checked, %d failed'
          % (program, states, failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
