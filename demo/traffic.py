#!/usr/bin/env python3
"""A simulated KISS TNC for the SkyRelay demo.

Creates a pseudo-terminal, links COM1 in the demo directory to it, and plays the radio
side: everything the station writes is read and dropped, and every 1 to 3 seconds a frame
"heard on the air" is sent, cycling through paths the station repeats (own call, alias,
flood, trace, directional, tracker) and paths it leaves alone (used up, direct, unknown,
a duplicate). Calls and aliases are taken from the SKYRELAY.INI in the demo directory.
Stops when the process that started it ends, or on SIGTERM/SIGINT.
"""

import argparse
import os
import pty
import random
import select
import signal
import sys
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from kissframes import kiss_frame  # noqa: E402


def read_ini(path):
    """Key -> value as the station reads them: CR-ended lines, split at the first blank."""
    settings = {}
    with open(path, "rb") as f:
        data = f.read().split(b"\x1a")[0].replace(b"\x00", b"")
    for line in data.replace(b"\r\n", b"\r").split(b"\r"):
        text = line.decode("latin-1")
        blank = text.find(" ")
        if blank >= 1:
            settings[text[:blank].upper()] = text[blank + 1:].upper()
    return settings


def traffic(settings):
    """An endless cycle of (source, destination, path, info) in a varied order."""
    own = settings.get("MYCALL", "NOCLUE-10") or "NOCLUE-10"
    alias = settings.get("MYALIAS", "") or "RELAY"
    flood = (settings.get("UIFLOOD", "") or "WIDE").split("-")[0][:5]
    trace = (settings.get("UITRACE", "") or "TRACE").split("-")[0][:5]
    n = 0
    while True:
        n += 1
        tag = f" #{n}"
        position = f"!4903.{n % 60:02d}N/07201.75W-"
        # Information fields end with CR, as a TNC's text does; the running number makes each
        # round's frames new to the duplicate key, which holds the whole field. The tracker
        # report ends in a byte other than CR, and goes out with it unchanged.
        script = [
            ("KD0AA-9", "APRS", [f"{flood}1-1"], f">Mobile on the road, first hop{tag}\r"),
            ("KD0BB", "APDW16", [f"{flood}2-2"], position + f"Home station WIDE2-2{tag}\r"),
            # The same report heard again through another repeater: a duplicate.
            ("KD0BB", "APDW16", ["W1XYZ-3*", f"{flood}2-1"], position + f"Home station WIDE2-2{tag}\r"),
            ("KD0CC-7", "APRS", [own], f">Direct to {own}{tag}\r"),
            ("KD0DD", "APRS", [alias], f">Via the alias {alias}{tag}\r"),
            ("KD0EE-5", "APRS", [f"{trace}3-3"], f">Tracing three hops{tag}\r"),
            ("KD0FF", "APRS", ["W1XYZ-3*", "W2ABC*", f"{flood}3-1"], f">Third hop of three{tag}\r"),
            ("KD0GG", "APRS", [f"{flood}-8"], f">Northbound, directional path{tag}\r"),
            ("KD0HH-12", "GPSLK", [f"{flood}2-2"], f"$GPRMC,123519,A,4807.038,N,01131.000,E{tag}X"),
            # A tracker report repeated at its third path entry: shown as not compressible.
            ("KD0MM-9", "GPS", ["W1XYZ-3*", "W2ABC*", f"{flood}3-1"], f"$GPGLL,4916.45,N,12311.12,W{tag}\r"),
            ("KD0II", "APRS", ["W1XYZ-3*", f"{flood}2*"], f">Path used up, not repeated{tag}\r"),
            ("KD0JJ", "APRS", [], f">No digipeaters, heard direct only{tag}\r"),
            ("KD0KK", "APRS", ["OTHER-3"], f">Path for another station{tag}\r"),
            ("KD0LL-2", "APRS", ["W3QRS*", f"{flood}2"], f">Last hop of a flood path{tag}\r"),
        ]
        for item in script:
            yield item


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", required=True, help="the demo directory (holds SKYRELAY.INI)")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()

    random.seed(args.seed)
    settings = read_ini(os.path.join(args.dir, "SKYRELAY.INI"))

    master, slave = pty.openpty()
    tty.setraw(master)
    tty.setraw(slave)
    link = os.path.join(args.dir, "COM1")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    # The slave stays open here too, so the line never hangs up while the station starts.

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    parent = os.getppid()

    frames = traffic(settings)
    next_send = time.monotonic() + 2.0
    while not stopping and os.getppid() == parent:
        timeout = max(0.0, min(0.5, next_send - time.monotonic()))
        try:
            ready, _, _ = select.select([master], [], [], timeout)
        except InterruptedError:
            continue
        if ready:
            try:
                os.read(master, 4096)  # what the station transmits goes nowhere
            except OSError:
                break
        if time.monotonic() >= next_send:
            source, destination, path, info = next(frames)
            try:
                os.write(master, kiss_frame(source, destination, path, info))
            except OSError:
                break
            next_send = time.monotonic() + random.uniform(1.0, 3.0)

    try:
        os.unlink(link)
    except OSError:
        pass
    os.close(master)
    os.close(slave)
    return 0


if __name__ == "__main__":
    sys.exit(main())
