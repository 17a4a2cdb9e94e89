"""The rig the link benchmarks share: the real station in line mode in a scratch directory
with COM1 either a pseudo-terminal KISS link or a KISS TCP link to a server on 127.0.0.1, the
bench playing the TNC at the far end, and the kernel's CPU accounting of a process.
"""
import os
import pty
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from kissframes import kiss_frame  # noqa: E402

INI = "MYCALL N0SKY-1\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nPORTA 2\r\nHOLD 0\r\n"


def frame(n):
    """Frame `n` as heard (a WIDE2-2 path the station repeats) and as the station repeats it."""
    info = "!4903.50N/07201.75W-%06d" % n
    return (kiss_frame("N0CALL-7", "APRS", ["WIDE2-2"], info),
            kiss_frame("N0CALL-7", "APRS", ["N0SKY-1*", "WIDE2-1"], info))


class PtyEnd:
    """The TNC's end of a pseudo-terminal pair; COM1 links to the other end."""
    kind = "pty"

    def __init__(self, scratch):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)
        self.device = os.ttyname(self.slave)
        os.symlink(self.device, os.path.join(scratch, "COM1"))

    def accept(self, timeout):
        pass

    def fileno(self):
        return self.master

    def send(self, data):
        os.write(self.master, data)

    def read(self):
        return os.read(self.master, 65536)

    def peer_address(self):
        """What a relay in the station's place opens (socat's address form)."""
        return f"OPEN:{self.device},rawer"

    def close(self):
        os.close(self.master)
        os.close(self.slave)


class TcpEnd:
    """A KISS TCP server on a free loopback port; COM1 reads "tcp:127.0.0.1:PORT"."""
    kind = "tcp"

    def __init__(self, scratch):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        os.symlink("tcp:127.0.0.1:%d" % self.port, os.path.join(scratch, "COM1"))
        self.conn = None

    def accept(self, timeout):
        self.listener.settimeout(timeout)
        self.conn, _ = self.listener.accept()
        self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def fileno(self):
        return self.conn.fileno()

    def send(self, data):
        self.conn.sendall(data)

    def read(self):
        return self.conn.recv(65536)

    def peer_address(self):
        return f"TCP:127.0.0.1:{self.port},nodelay"

    def close(self):
        if self.conn:
            self.conn.close()
        self.listener.close()


END = {"pty": PtyEnd, "tcp": TcpEnd}


class Rig:
    """One far end and what sits in the station's place: the station itself (`command` is
    its binary, perhaps behind strace), or with `relay` socat echoing every byte back, the
    same link work without the station."""

    def __init__(self, kind, command, relay=False, ini_extra="", ready=None):
        self.scratch = tempfile.mkdtemp(prefix="skyrelay-bench-")
        self.relay = relay
        with open(os.path.join(self.scratch, "SKYRELAY.INI"), "w", newline="") as f:
            f.write(INI + ini_extra)
        self.end = END[kind](self.scratch)
        self.kind = kind
        if relay:
            # PIPE is an echo: what socat reads from the link comes back out of it.
            command = ["socat", "-b", "4096", self.end.peer_address(), "PIPE"]
        self.process = subprocess.Popen(command, cwd=self.scratch, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        # Line mode: the console lines go to this pipe; read them so the station never waits.
        threading.Thread(target=self.process.stdout.read, daemon=True).start()
        self.received = bytearray()
        self.end.accept(10)
        if not relay and self.until(b"Startup", 10) is None:
            raise RuntimeError(f"{kind}: no startup frame")
        if ready is not None:
            ready()  # whatever else must be up before the first frame
        self.exchange(999999)  # the link carries frames both ways from here on

    def until(self, needle, timeout):
        """Reads the link until `needle` has come; the time it came, or None."""
        end = time.perf_counter() + timeout
        while needle not in self.received:
            left = end - time.perf_counter()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.end.fileno()], [], [], left)
            if ready:
                data = self.end.read()
                if not data:
                    return None
                self.received.extend(data)
        return time.perf_counter()

    def exchange(self, n):
        """Sends frame `n` and waits for its repeat (its echo from a relay); the latency."""
        heard, repeated = frame(n)
        self.received.clear()
        sent_at = time.perf_counter()
        self.end.send(heard)
        got = self.until(heard if self.relay else repeated, 5)
        if got is None:
            raise RuntimeError(f"{self.kind}: frame {n} did not come back")
        return got - sent_at

    def drain(self, seconds):
        """Reads and drops whatever the link carries for `seconds`."""
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            ready, _, _ = select.select([self.end.fileno()], [], [], left)
            if ready and not self.end.read():
                return

    def stop(self, pid=None):
        """Ends the process (or `pid`, the station under another program) and reaps it; what
        it used over its life as getrusage reports it for a child: (user, system) in ns. The
        kernel charges each timer tick to user or system by where it found the process and
        scales both so that their sum is the exact run time; the split is a sample."""
        os.kill(self.process.pid if pid is None else pid, 15)
        _, status, usage = os.wait4(self.process.pid, 0)
        self.process.returncode = os.waitstatus_to_exitcode(status)
        self.end.close()
        shutil.rmtree(self.scratch, ignore_errors=True)
        return round(usage.ru_utime * 1e9), round(usage.ru_stime * 1e9)

    def cleanup(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)


def passcode(call):
    """The APRS-IS passcode of `call` (its SSID left out), as servers check it."""
    base = call.partition("-")[0].upper()
    value = 0x73E2
    for i, c in enumerate(base):
        value ^= ord(c) << 8 if i % 2 == 0 else ord(c)
    return value & 0x7FFF


class AprsIsServer:
    """A fake APRS-IS server on a free loopback port: it answers the login line with a
    verified logresp (unverified for passcode -1), counts the lines it is sent, comments
    every 20 s as real servers do, and sends what `send` is given. One client, once."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.conn = None
        self.login = None
        self.lines = 0
        self.verified = threading.Event()
        self.lock = threading.Lock()
        self.stopping = False
        threading.Thread(target=self._serve, daemon=True).start()

    def ini(self, call="N0SKY-1", verified=True):
        """The lines that point a station at this server; with `verified` false it logs in
        with passcode -1, receive only."""
        code = passcode(call) if verified else -1
        return (f"IGSERVER 127.0.0.1:{self.port}\r\nIGLOGIN {call} {code}\r\n"
                "IGTXVIA WIDE1-1\r\n")

    def _serve(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn.settimeout(1)
        self.conn = conn
        buffered = b""
        last_comment = time.monotonic()
        while not self.stopping:
            # Until the login, a read that waits; then a look every 50 ms that does not, so
            # that a line the station sends wakes no reader here, as a server across the
            # network would not be woken on this machine. (Loopback still carries the line
            # to this end within the station's send.)
            try:
                if self.login is None:
                    data = conn.recv(65536)
                else:
                    data = conn.recv(65536, socket.MSG_DONTWAIT)
            except (socket.timeout, BlockingIOError):
                data = None
            except OSError:
                return
            if data == b"":
                return
            if data:
                buffered += data
                *whole, buffered = buffered.split(b"\r\n")
                for line in whole:
                    if self.login is None:
                        self.login = line
                        words = line.split()
                        call = words[1].decode()
                        state = "unverified" if words[3] == b"-1" else "verified"
                        self.send(f"# logresp {call} {state}, server BENCH\r\n".encode())
                        self.verified.set()
                    else:
                        self.lines += 1
                continue
            if time.monotonic() - last_comment >= 20:
                self.send(b"# bench server\r\n")
                last_comment = time.monotonic()
            if self.login is not None:
                time.sleep(0.05)

    def send(self, data):
        with self.lock:
            self.conn.sendall(data)

    def wait_verified(self, timeout=10):
        if not self.verified.wait(timeout):
            raise RuntimeError("the station did not log in to the APRS-IS server")
        time.sleep(0.2)  # the logresp read by the station

    def close(self):
        self.stopping = True
        if self.conn:
            self.conn.close()
        self.listener.close()
