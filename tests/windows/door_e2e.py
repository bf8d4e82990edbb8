#!/usr/bin/env python3
"""The real tolvane.exe end to end under Wine, as a Windows BBS runs it.

The caller sits on the master of a pty whose slave is COM1 to Wine: the
prefix's dosdevices/com1 leads to a symlink that each test points at a fresh
pty (tests/windows/run.sh sets the prefix up). The operator's side is the
door's standard output and error, redirected to pipes, so the console's
messages arrive as text with CR LF. Every wait is bounded: a door that hangs
fails its test and is killed.

Usage: door_e2e.py PATH/TO/tolvane.exe   (WINEPREFIX and TOLVANE_WINE_COM1
naming the prefix and the symlink behind its COM1)
"""

import errno
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

EXE = None
COM1_LINK = os.environ.get("TOLVANE_WINE_COM1", "")
# Generous bounds: Wine starts a program in a second or two on a warm server.
WAIT = 30.0
# How long a key typed on standard input may go without its echo before it
# is taken for one the door threw away, and typed again: far longer than a
# loaded machine takes to echo one.
RETYPE = 10.0
# The version as the build states it, in the top CMakeLists.txt.
with open(os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt")) as cmake_file:
    VERSION = re.search(r'set\(TOLVANE_VERSION "([^"]+)"\)', cmake_file.read()).group(1)
BANNER_START = b"Tolvane version " + VERSION.encode()
# STATUS_CONTROL_C_EXIT as the host sees a Windows exit status: its low byte.
STOPPED_STATUS = 0xC000013A & 0xFF

SCREEN_NAMES = ["PROMPT1.TXT", "PROMPT2.ANS", "PROMPT3.RIP",
                "ACCESS1.TXT", "ACCESS2.ANS", "ACCESS3.RIP"]
SCREENS = [
    b"Plain prompt one\r\nPassword: ",
    b"\x1b[2J\x1b[1;33mANSI prompt two\x1b[0m\r\nPassword: ",
    b"!|RIP prompt three\r\nPassword: ",
    b"Plain access one, go ahead",
    b"\x1b[1;32mANSI access two\x1b[0m, go ahead",
    b"!|RIP access three",
]


def as_sent(screen):
    """The bytes the caller receives for a screen: its lines without ends."""
    return screen.replace(b"\r\n", b"").replace(b"\n", b"")


def erasure(typed):
    return b"\b" * typed + b" " * typed + b"\b" * typed


def windows_path(path):
    """`path` under the host's root as Wine names it, on drive Z:."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


class DoorDirectory:
    """A door installation in a directory of its own: a remote caller on
    COM1 at 19200 with ANSI (set 2), password SECRET, three tries, mask "*".
    The door runs in the directory, so the files are named as a Windows
    sysop would write them, without a drive."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tolvane-win-e2e-")
        self.config = ["SFDOORS.DAT", "0", "Y", "SECRET", "3", "*"] + SCREEN_NAMES
        self.info = ["0"] * 34
        self.info[0] = "1"
        self.info[1] = "JOHN CALLER"
        self.info[4] = "19200"
        self.info[5] = "1"
        self.info[9] = "TRUE"
        self.info[10] = "100"
        self.info[33] = "FALSE"
        self.screens = list(SCREENS)

    def write(self):
        def put(name, data):
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        put("TOLVANE.CFG", "".join(line + "\r\n" for line in self.config).encode("latin-1"))
        put("SFDOORS.DAT", "".join(line + "\r\n" for line in self.info).encode("latin-1"))
        for name, data in zip(SCREEN_NAMES, self.screens):
            put(name, data)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def run_to_exit(argv, given):
    """Runs `argv` with `given` on its standard input, until it exits (or is
    killed at WAIT); its status and what it wrote to its standard output and
    error. The program's end is its exit, not the end of its pipes: the
    services Wine starts for the first program of a server keep that
    program's standard handles open for as long as they run."""
    process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    process.stdin.write(given)
    process.stdin.close()
    out, err = process.stdout.fileno(), process.stderr.fileno()
    streams = {out: b"", err: b""}
    for fd in streams:
        os.set_blocking(fd, False)

    def read_all():
        for fd in streams:
            while True:
                try:
                    data = os.read(fd, 65536)
                except BlockingIOError:
                    break
                if not data:
                    break
                streams[fd] += data

    end = time.monotonic() + WAIT
    while process.poll() is None and time.monotonic() < end:
        read_all()
        select.select(list(streams), [], [], 0.05)
    if process.poll() is None:
        process.kill()
        process.wait(5)
    read_all()
    process.stdout.close()
    process.stderr.close()
    return process.returncode, streams[out], streams[err]


def point_com1_at(slave_path):
    """Points the prefix's COM1 at `slave_path`, replacing the link whole."""
    temporary = COM1_LINK + ".new"
    if os.path.lexists(temporary):
        os.unlink(temporary)
    os.symlink(slave_path, temporary)
    os.replace(temporary, COM1_LINK)


class Door:
    """One run of tolvane.exe: the caller on a pty master (or none), the
    operator's output on pipes."""

    def __init__(self, files, args=("TOLVANE.CFG",), caller="pty", env=None, operator="pipes"):
        self.master = -1
        self.slave = -1
        self.operator = -1
        self.operator_ended = False
        self.caller_out = b""
        self.caller_ended = False
        self.caller_error = 0
        # The caller's pty master in packet mode tells when the door flushes
        # the port's input, which it does as each attempt starts.
        self.packets = False
        self.input_flushes = 0
        self.flushes_typed_after = 0
        self.out = b""
        self.err = b""
        files.write()
        child_env = {k: v for k, v in os.environ.items() if not k.startswith("TOLVANE_")}
        child_env.update(env or {})
        if caller == "pty":
            self.master, self.slave = pty.openpty()
            # A BBS's port carries raw bytes; the pty's own line discipline
            # must not echo or translate what the caller types.
            tty.setraw(self.slave)
            tty.setraw(self.master)
            fcntl.ioctl(self.master, termios.TIOCPKT, struct.pack("i", 1))
            self.packets = True
            point_com1_at(os.ttyname(self.slave))
            os.set_blocking(self.master, False)
        elif caller == "stdio":
            child_env["TOLVANE_COM1"] = "stdio"
        # "stdio by file": the caller on standard input and output because
        # the door information file says so, with no TOLVANE_COM1.
        self.stdio = caller in ("stdio", "stdio by file")
        if operator == "pty":
            # The operator at a console: Wine's console on a terminal.
            self.operator, console = pty.openpty()
            termios.tcsetwinsize(console, (25, 80))
            streams = {"stdin": console, "stdout": console, "stderr": console}
        else:
            streams = {"stdin": subprocess.PIPE if self.stdio else subprocess.DEVNULL,
                       "stdout": subprocess.PIPE, "stderr": subprocess.PIPE}
        self.process = subprocess.Popen(
            ["wine", EXE] + list(args), cwd=files.dir, env=child_env, **streams)
        if operator == "pty":
            os.close(console)
            os.set_blocking(self.operator, False)
        for stream in (self.process.stdout, self.process.stderr):
            if stream is not None:
                os.set_blocking(stream.fileno(), False)
        if self.stdio:
            # The caller is on the door's standard input and output; the
            # operator's messages go to standard error.
            self.master = self.process.stdout.fileno()
            self.caller_in = self.process.stdin.fileno()
        else:
            self.caller_in = self.master

    def _read_caller(self):
        while self.master >= 0 and not self.caller_ended:
            try:
                data = os.read(self.master, 65536)
            except BlockingIOError:
                return
            except OSError as error:
                # A pty master reads EIO once no slave is open any more: for
                # the caller that is the line going down.
                self.caller_ended = True
                self.caller_error = error.errno
                return
            if not data:
                self.caller_ended = True
                return
            if self.packets:
                # A packet is the line's data after a zero byte, or a report
                # of what happened to the line in place of the zero.
                if data[0] != termios.TIOCPKT_DATA:
                    if data[0] & termios.TIOCPKT_FLUSHREAD:
                        self.input_flushes += 1
                    continue
                data = data[1:]
            self.caller_out += data
            # Wine has the slave open now; the harness's own copy would keep
            # the line up after the door closes it.
            if self.slave >= 0:
                os.close(self.slave)
                self.slave = -1

    def _read_pipes(self):
        """Reads all the operator's side holds: the console's terminal, which
        reads EIO once no process has it open any more, or the pipes."""
        while self.operator >= 0 and not self.operator_ended:
            try:
                data = os.read(self.operator, 65536)
            except BlockingIOError:
                break
            except OSError:
                data = b""
            if not data:
                self.operator_ended = True
            self.out += data
        for stream, name in ((self.process.stdout, "out"), (self.process.stderr, "err")):
            if stream is None or stream.closed or (self.stdio and name == "out"):
                continue
            while True:
                try:
                    data = os.read(stream.fileno(), 65536)
                except BlockingIOError:
                    break
                if not data:
                    break
                setattr(self, name, getattr(self, name) + data)

    def pump_until(self, done, seconds=WAIT):
        """Reads what the door writes until `done()` or the time is up."""
        end = time.monotonic() + seconds
        while True:
            self._read_caller()
            self._read_pipes()
            if done():
                return True
            left = end - time.monotonic()
            if left <= 0:
                return False
            watch = [f for f in (self.process.stdout, self.process.stderr) if f is not None]
            if self.master >= 0 and not self.caller_ended:
                watch.append(self.master)
            if self.operator >= 0:
                watch.append(self.operator)
            select.select(watch, [], [], min(left, 0.05))

    def caller_sees(self, data, seconds=WAIT):
        return self.pump_until(lambda: data in self.caller_out, seconds)

    def exited(self):
        return self.process.poll() is not None

    def wait_exit(self, seconds=WAIT):
        """Waits for the door to end, reading its output; kills it when it
        has not ended in time."""
        ended = self.pump_until(self.exited, seconds)
        if not ended:
            self.process.kill()
            self.process.wait(5)
        # What the door wrote is in its pipes and ptys by the time it has
        # exited; a console on a terminal is drawn by Wine's console host,
        # which is done once it has let go of the terminal.
        self._read_caller()
        self._read_pipes()
        if self.operator >= 0:
            ended = self.pump_until(lambda: self.operator_ended, seconds) and ended
        return ended

    def type_attempt(self, text, mask=b"*", at_console=False):
        """Types `text` as the caller (or the operator): the first key once
        the attempt listens, the rest once its echo is there. The door
        throws away what the caller typed before an attempt starts, and
        flushes a port's input to do so: on the pty its first key goes once
        that flush shows. Keys at the console are not thrown away. On
        standard input nothing shows the attempt start, so there the first
        key is typed again when no echo has come for RETYPE seconds."""
        fd = self.operator if at_console else self.caller_in
        echoes = (lambda: self.out) if at_console else (lambda: self.caller_out)
        before = echoes().count(mask)
        if self.packets and not at_console:
            if not self.pump_until(lambda: self.input_flushes > self.flushes_typed_after):
                return False
            self.flushes_typed_after = self.input_flushes
        tries = 1 if at_console or self.packets else int(WAIT // RETYPE)
        for _ in range(tries):
            os.write(fd, text[:1])
            if self.pump_until(lambda: echoes().count(mask) > before, WAIT / tries):
                os.write(fd, text[1:])
                return True
        return False

    def hang_up(self):
        if self.stdio:
            self.process.stdin.close()
        else:
            for fd in (self.slave, self.master):
                if fd >= 0:
                    os.close(fd)
        self.slave = self.master = -1

    def finish(self):
        if not self.exited():
            self.process.kill()
            self.process.wait(5)
        self.hang_up()
        for stream in (self.process.stdout, self.process.stderr):
            if stream is not None:
                stream.close()
        if self.operator >= 0:
            os.close(self.operator)
            self.operator = -1


class DoorUnderWine(unittest.TestCase):
    def setUp(self):
        self.files = DoorDirectory()
        self.door = None

    def tearDown(self):
        if self.door is not None:
            self.door.finish()
        self.files.remove()

    def start(self, **kwargs):
        self.door = Door(self.files, **kwargs)
        return self.door

    def sent(self, config_line):
        return as_sent(self.files.screens[config_line - 7])

    def node_directory(self):
        """A host's node directory in the installation, and the SBBSNODE
        that names it."""
        node = os.path.join(self.files.dir, "node1")
        os.mkdir(node)
        return node, {"SBBSNODE": windows_path(node) + "\\"}

    def test_right_password_brings_the_access_screen(self):
        node, env = self.node_directory()
        door = self.start(env=env)
        self.assertTrue(door.caller_sees(self.sent(8)), door.caller_out)
        self.assertTrue(door.type_attempt(b"secret\r"))
        self.assertTrue(door.wait_exit())
        self.assertEqual(door.process.returncode, 0)
        self.assertEqual(door.caller_out, self.sent(8) + b"******" + self.sent(11),
                         "the caller sees the screens and the mask, nothing of the messages")
        self.assertTrue(door.out.startswith(BANNER_START), door.out)
        self.assertIn(b"ANSI prompt two", door.out)
        self.assertIn(b"******", door.out)
        self.assertIn(b"ANSI access two", door.out)
        self.assertNotIn(b"SECRET", door.out)
        self.assertFalse(os.path.exists(os.path.join(node, "hangup.now")))

    def test_wrong_tries_end_with_the_line_dropped(self):
        node, env = self.node_directory()
        door = self.start(env=env)
        self.assertTrue(door.caller_sees(self.sent(8)))
        for attempt in range(1, 4):
            self.assertTrue(door.type_attempt(b"nope\r"))
            self.assertTrue(door.pump_until(
                lambda: door.caller_out.count(erasure(4)) == attempt),
                "attempt %d is erased on the caller's screen" % attempt)
        self.assertTrue(door.pump_until(lambda: door.caller_ended))
        self.assertEqual(door.caller_error, errno.EIO, "the door closed the port")
        self.assertFalse(door.exited(), "the hang-up pauses come after the line drops")
        self.assertTrue(door.wait_exit())
        self.assertEqual(door.process.returncode, 2, "refused")
        self.assertIn(b"\r\n\r\nPassword Incorrect, Dropping Carrier\r\n\r\n", door.out)
        self.assertTrue(os.path.exists(os.path.join(node, "hangup.now")),
                        "the host's node directory gets hangup.now")

    def test_caller_hanging_up_ends_the_run_at_once(self):
        door = self.start()
        self.assertTrue(door.caller_sees(self.sent(8)))
        door.hang_up()
        self.assertTrue(door.wait_exit())
        self.assertEqual(door.process.returncode, 3, "the caller hung up")
        self.assertTrue(door.out.endswith(b"\r\n\r\nCarrier Dropped\r\n"), door.out[-200:])
        self.assertNotIn(b"Password Incorrect", door.out)

    def test_enter_as_cr_lf_ends_one_try_and_a_lone_lf_another(self):
        # Two tries: a CR LF that ended two would leave none for the password.
        self.files.config[4] = "2"
        door = self.start()
        self.assertTrue(door.caller_sees(self.sent(8)))
        self.assertTrue(door.type_attempt(b"nope\r\n"))
        self.assertTrue(door.pump_until(lambda: door.caller_out.count(erasure(4)) == 1))
        self.assertTrue(door.type_attempt(b"secret\n"))
        self.assertTrue(door.wait_exit())
        self.assertEqual(door.process.returncode, 0)
        self.assertEqual(door.caller_out,
                         self.sent(8) + b"****" + erasure(4) + b"******" + self.sent(11))

    def test_a_stopped_door_puts_the_port_back_and_does_not_pass(self):
        # Wine hands SIGINT to the program as the console's Ctrl-C event.
        log = os.path.join(self.files.dir, "tolvane.log")
        door = self.start(env={"TOLVANE_LOG": windows_path(log)})
        self.assertTrue(door.caller_sees(self.sent(8)))
        self.assertTrue(termios.tcgetattr(door.master)[2] & termios.CRTSCTS,
                        "RTS/CTS flow control is on while the door has the port")
        os.kill(door.process.pid, signal.SIGINT)
        self.assertTrue(door.wait_exit())
        self.assertEqual(door.process.returncode, STOPPED_STATUS,
                         "the BBS must not read a stopped gate as a pass")
        self.assertFalse(termios.tcgetattr(door.master)[2] & termios.CRTSCTS,
                         "the port's flow control is put back as found")
        with open(log, "rb") as f:
            record = f.read()
        self.assertIn(b" outcome=killed signal=INT node=0 tries=1 ", record,
                      "stopped before its outcome was decided")

    def test_a_local_logon_is_typed_at_the_console(self):
        self.files.info[4] = "0"  # no connection: the line is never opened
        door = self.start(caller=None, operator="pty")
        self.assertTrue(door.pump_until(lambda: b"ANSI prompt two" in door.out), door.out)
        self.assertTrue(door.type_attempt(b"secret\r", at_console=True))
        self.assertTrue(door.wait_exit())
        self.assertEqual(door.process.returncode, 0)
        self.assertIn(b"******", door.out)
        self.assertIn(b"ANSI access two", door.out)

    def test_caller_on_standard_input_and_output(self):
        # Pipes, as a BBS that runs its doors with redirected standard
        # handles gives them.
        door = self.start(caller="stdio")
        self.assertTrue(door.caller_sees(self.sent(8)), door.caller_out)
        self.assertTrue(door.type_attempt(b"secret\r"))
        self.assertTrue(door.wait_exit())
        self.assertEqual(door.process.returncode, 0)
        self.assertEqual(door.caller_out, self.sent(8) + b"******" + self.sent(11))
        self.assertTrue(door.err.startswith(BANNER_START), door.err[:200])
        self.assertIn(b"ANSI access two", door.err)

    def test_a_door32_sys_puts_the_caller_on_standard_input_and_output(self):
        # Comm type 0 with handle -1 and a rate, as hosts write for their
        # stdio doors: a remote caller on the door's own standard handles.
        self.files.config[0] = "DOOR32.SYS"
        with open(os.path.join(self.files.dir, "DOOR32.SYS"), "wb") as f:
            f.write(b"0\r\n-1\r\n38400\r\nBBS\r\n1\r\nTest User\r\nTester\r\n"
                    b"100\r\n60\r\n1\r\n1\r\n")
        log = os.path.join(self.files.dir, "tolvane.log")
        door = self.start(caller="stdio by file", env={"TOLVANE_LOG": windows_path(log)})
        self.assertTrue(door.caller_sees(self.sent(8)), door.caller_out)
        self.assertTrue(door.type_attempt(b"secret\r"))
        self.assertTrue(door.wait_exit())
        self.assertEqual(door.process.returncode, 0)
        self.assertEqual(door.caller_out, self.sent(8) + b"******" + self.sent(11))
        self.assertTrue(door.err.startswith(BANNER_START), door.err[:200])
        with open(log, "rb") as f:
            record = f.read()
        # The job object held, which is all of the sandbox Windows has.
        self.assertIn(b' outcome=let-through status=0 node=1 tries=1 sandbox=full user="Tester"'
                      b' line="COM1 = stdio (drop file)"\r\n', record)

    def test_a_door32_sys_socket_that_was_not_passed_cannot_be_opened(self):
        self.files.config[0] = "DOOR32.SYS"
        with open(os.path.join(self.files.dir, "DOOR32.SYS"), "wb") as f:
            f.write(b"2\r\n123456\r\n38400\r\nBBS\r\n1\r\nTest User\r\nTester\r\n"
                    b"100\r\n60\r\n1\r\n1\r\n")
        door = self.start(caller=None)
        self.assertTrue(door.wait_exit())
        self.assertEqual(door.process.returncode, 1)
        self.assertIn(b"Cannot open the caller's line: COM1 (fd:123456): not a socket", door.out)

    def test_start_up_failures_print_their_report_as_exact_bytes(self):
        usage = (b"Usage:\r\n\r\nTOLVANE <Configuration File>\r\n\r\n"
                 b"Example:  TOLVANE TOLVANE.CFG  or  TOLVANE C:\\SF\\PASSWORD\\TOLVANE2.CFG\r\n")
        cases = [
            ("a missing configuration file is named as the command line gave it, upper-cased",
             ["x.cfg"], 0, "",
             b"\r\nConfiguration file:  X.CFG not found.\r\n\r\n" + usage +
             b"\r\nExiting on error 1 \r\n"),
            ("a missing door information file is named with its path",
             ["TOLVANE.CFG"], 1, "NOWHERE\\SFDOORS.DAT",
             b"\r\nSFDOORS.DAT not found at NOWHERE\\SFDOORS.DAT\r\n\r\n"
             b"Change first line of TOLVANE.CFG to complete path and name of SFDOORS.DAT\r\n\r\n"
             b"Example:  C:\\SF\\SFDOORS.DAT\r\n\r\nExiting on error 2 \r\n"),
            ("a missing display file comes after the banner of a run that started",
             ["TOLVANE.CFG"], 9, "GONE.RIP",
             b"\r\nOne or more display files not found.  Make sure configuration file\r\n"
             b"TOLVANE.CFG contains the complete path and names of these files.\r\n\r\n"
             b"TOLVANE.CFG line 9: GONE.RIP: File not found\r\nExiting on error 3 \r\n"),
        ]
        for says, args, line, value, after_banner in cases:
            with self.subTest(says):
                files = DoorDirectory()
                try:
                    if line:
                        files.config[line - 1] = value
                    door = Door(files, args=args, caller=None)
                    try:
                        self.assertTrue(door.wait_exit())
                        self.assertEqual(door.process.returncode, 4)
                        self.assertTrue(door.out.startswith(BANNER_START), door.out)
                        banner_end = door.out.find(b"\r\n")
                        self.assertEqual(door.out[banner_end + 2:], after_banner)
                    finally:
                        door.finish()
                finally:
                    files.remove()

    def test_a_hash_from_tolvane_passwd_lets_its_password_through_only(self):
        passwd = os.path.join(os.path.dirname(EXE), "tolvane-passwd.exe")
        status, out, err = run_to_exit(["wine", passwd], b"secret\r\n")
        self.assertEqual(status, 0, err)
        line = out.decode("ascii").strip()
        self.assertTrue(line.startswith("$argon2id$v=19$m=19456,t=2,p=1$"), line)
        self.files.config[3] = line
        for attempt, access in ((b"secret\r", True), (b"secre\r", False)):
            with self.subTest(attempt=attempt):
                door = self.start()
                try:
                    self.assertTrue(door.caller_sees(self.sent(8)), door.caller_out)
                    self.assertTrue(door.type_attempt(attempt))
                    if not access:
                        self.assertTrue(door.pump_until(
                            lambda: erasure(5) in door.caller_out))
                        door.hang_up()
                    self.assertTrue(door.wait_exit())
                    self.assertEqual(door.process.returncode, 0 if access else 3)
                    self.assertEqual(b"ANSI access two" in door.out, access, door.out)
                finally:
                    door.finish()
                    self.door = None

    def test_a_hash_that_costs_too_much_is_a_start_up_error(self):
        self.files.config[3] = "$argon2id$v=19$m=1048576,t=1,p=1$c29tZXNhbHQ$L4Dvkw"
        door = self.start(caller=None)
        self.assertTrue(door.wait_exit())
        self.assertEqual(door.process.returncode, 4, door.out + door.err)
        self.assertIn(b"\r\nTOLVANE.CFG line 4: the Argon2id hash asks for 1048576 KiB of memory,"
                      b" above the 65536 KiB (64 MiB) the gate allows\r\n\r\n"
                      b"Exiting on error 3 \r\n", door.out)

    def test_a_line_that_cannot_be_opened_exits_with_status_1_and_says_why(self):
        cases = [
            ("a port with no device behind it", "\\\\.\\COM9",
             b"Cannot open the caller's line: COM1 (\\\\.\\COM9): "),
            ("a handle the BBS did not pass", "fd:123456",
             b"Cannot open the caller's line: COM1 (fd:123456): "),
            ("a handle that is no socket for telnet", "telnet:123456",
             b"Cannot open the caller's line: COM1 (telnet:123456): not a socket"),
        ]
        for says, com1, reason in cases:
            with self.subTest(says):
                files = DoorDirectory()
                try:
                    door = Door(files, caller=None, env={"TOLVANE_COM1": com1})
                    try:
                        self.assertTrue(door.wait_exit())
                        self.assertEqual(door.process.returncode, 1,
                                         "the BBS must not take this for a pass")
                        self.assertIn(reason, door.out)
                    finally:
                        door.finish()
                finally:
                    files.remove()


def main():
    global EXE
    if len(sys.argv) < 2 or not COM1_LINK:
        sys.exit("usage: TOLVANE_WINE_COM1=LINK door_e2e.py tolvane.exe [unittest args]")
    EXE = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
