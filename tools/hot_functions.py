#!/usr/bin/env python3
"""Writes tools/hot_functions.txt: the door's functions that its usual runs
reach, for the linker to lay out together (lld's --symbol-ordering-file).

The kernel maps a program's code in runs of sixteen pages around each page
first run, so a run that reaches a few functions in every part of the
program has nearly all of it resident and pays a page fault for every part.
With the functions a run reaches side by side, a start maps a few runs of
pages and leaves the code of one-time codes, hashes and other hosts' drop
files where no run of its pages is mapped.

    tools/hot_functions.py build-bench/tolvane [tools/hot_functions.txt]

The door given must be an optimised build with its symbols (make bench's
build-bench/tolvane). Each run is the door under valgrind's callgrind,
driven as a remote caller on a pseudo-terminal with the operator's console
on a second one; the functions are written in the order they stand in that
build, and names the next build no longer has are passed over by the
linker, so a stale list only lays out less well.
"""
import fcntl
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import tty

PROMPT = b"".join(b"\x1b[1;3%dmPassword, please: line %02d of the prompt\x1b[0m\r\n" % (i % 7 + 1, i)
                  for i in range(60))
ACCESS = b"\x1b[32mWelcome in.\x1b[0m\r\n" * 20
# Screens of 100 KB, which the reads take in many blocks.
BIG_PROMPT = PROMPT * 28
# valgrind runs no Landlock, so the sandbox's own files, and the line's
# terminal modes it asks for, are laid out whole.
SMALL_HELPER = 256  # bytes
WHOLE_FILES = ("landlock_posix.cc", "seccomp_posix.cc", "sandbox_posix.cc", "line_tty_posix.cc")


def make_gate(directory, prompt=PROMPT):
    names = ["PROMPT1.TXT", "PROMPT2.ANS", "PROMPT3.RIP", "ACCESS1.TXT", "ACCESS2.ANS", "ACCESS3.RIP"]
    config = directory + "/SFDOORS.DAT\r\n0\r\nY\r\nSECRET\r\n3\r\n*\r\n"
    for i, name in enumerate(names):
        config += directory + "/" + name + "\r\n"
        with open(os.path.join(directory, name), "wb") as f:
            f.write(prompt if i < 3 else ACCESS)
    with open(os.path.join(directory, "TOLVANE.CFG"), "w", newline="") as f:
        f.write(config)
    info = ["0"] * 34
    info[0:7] = ["1", "JOHN CALLER", "HISPASS", "JOHN", "19200", "1", "60"]
    info[8], info[9], info[10], info[33] = "C:\\BBS", "TRUE", "100", "FALSE"
    with open(os.path.join(directory, "SFDOORS.DAT"), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in info))


def pump(masters, until, seconds):
    """Reads both sides until `until(caller_bytes)` holds or time runs out."""
    caller, operator = masters
    got = b""
    end = time.time() + seconds
    while time.time() < end and not until(got):
        ready, _, _ = select.select([caller, operator], [], [], 0.1)
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if fd == caller:
                got += data
    return got


def run_once(door, directory, attempts, lines, out_file):
    operator_master, operator_slave = pty.openpty()
    caller_master, caller_slave = pty.openpty()
    tty.setraw(caller_slave)
    env = {
        "PATH": "/usr/bin:/bin",
        "LC_ALL": "C",
        "TERM": "xterm",
        "TOLVANE_COM1": os.ttyname(caller_slave),
        "TOLVANE_LOCKOUT": "5/15",
        "TOLVANE_LOG": os.path.join(directory, "run.log"),
    }
    command = ["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no",
               "--compress-pos=no", "--callgrind-out-file=" + out_file, door, "TOLVANE.CFG"]
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(operator_slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(operator_slave, fd)
        os.chdir(directory)
        os.execvpe(command[0], command, env)
    os.close(operator_slave)
    masters = (caller_master, operator_master)
    pump(masters, lambda got: got.count(b"\r\n") >= lines, 60)
    for attempt in attempts:
        # The door drops what was typed before the attempt began: each key
        # is typed until its echo is back.
        for _ in range(50):
            os.write(caller_master, attempt[:1])
            if pump(masters, lambda got: len(got) > 0, 2):
                break
        os.write(caller_master, attempt[1:] + b"\r")
        pump(masters, lambda got: len(got) >= len(attempt) + 4, 30)
    pump(masters, lambda got: False, 3)
    os.close(caller_master)
    pump((operator_master, operator_master), lambda got: False, 1)  # the ending's messages
    os.waitpid(pid, 0)
    os.close(operator_master)


def reached(out_file, door):
    """The mangled names of the door's own functions a callgrind run reached."""
    names = set()
    current = ""
    with open(out_file, errors="replace") as f:
        for line in f:
            if line.startswith("ob="):
                current = line[3:].strip()
            elif line.startswith("fn=") and os.path.realpath(current) == os.path.realpath(door):
                names.add(line[3:].strip())
    return names


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    door = os.path.abspath(sys.argv[1])
    output = sys.argv[2] if len(sys.argv) == 3 else os.path.join(os.path.dirname(__file__),
                                                                  "hot_functions.txt")
    if shutil.which("valgrind") is None:
        sys.exit("hot_functions.py needs valgrind")
    names = set()
    work = tempfile.mkdtemp(prefix="tolvane-hot-")
    try:
        runs = (([b"SECRET"], PROMPT), ([b"WRONG1", b"WRONG2", b"WRONG3"], PROMPT),
                ([b"SECRET"], BIG_PROMPT))
        for attempts, prompt in runs:
            directory = tempfile.mkdtemp(dir=work)
            make_gate(directory, prompt)
            out_file = os.path.join(work, "callgrind.out")
            run_once(door, directory, attempts, prompt.count(b"\r\n"), out_file)
            names |= reached(out_file, door)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    symbols = subprocess.run(["nm", "--defined-only", "--print-size", "--line-numbers", door],
                             capture_output=True, text=True, check=True).stdout
    functions = []  # (address, size, name, source file)
    for line in symbols.splitlines():
        parts = line.split()
        if len(parts) < 4 or parts[2] not in "tTwW":
            continue
        source = parts[4].rsplit(":", 1)[0] if len(parts) > 4 else ""
        functions.append((int(parts[0], 16), int(parts[1], 16), parts[3], source))
    # A source file's small helpers go with whatever of it a run reached: a
    # run under valgrind is slow, and the paths that depend on timing (a line
    # that would block, say) are not all taken.
    reached_files = {source for _, _, name, source in functions if name in names and source}
    placed = []
    for address, size, name, source in functions:
        whole = any(source.endswith("/" + f) for f in WHOLE_FILES)
        helper = source in reached_files and size <= SMALL_HELPER
        if name in names or whole or helper:
            placed.append((address, name))
    placed.sort()
    with open(output, "w") as f:
        f.write("# The door's functions its usual runs reach, laid out together by the\n"
                "# linker (lld --symbol-ordering-file). Made by tools/hot_functions.py\n"
                "# from right and refused remote runs; remake it after large changes.\n")
        seen = set()
        for _, name in placed:
            if name not in seen and not name.endswith(".cold") and not re.match(r"\.L", name):
                seen.add(name)
                f.write(name + "\n")
    print("%s: %d functions" % (output, len(seen)))


if __name__ == "__main__":
    main()
