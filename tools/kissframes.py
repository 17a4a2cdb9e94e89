"""KISS frames as a TNC hands them to the station, for the demo, the soak run and the bench.

The one encoder of the Python tools: address fields from "CALL-SSID" text ("*" marks a
repeated path entry) and whole frames FEND ... FEND, never escaped (the station does not
unescape either).
"""

FEND = 0xC0


def field(call, repeated=False, last=False):
    """One AX.25 address field from CALL or CALL-SSID."""
    name, _, ssid = call.partition("-")
    body = bytes((ord(c) << 1) & 0xFE for c in name.ljust(6)[:6])
    ssid_byte = 0x60 | ((int(ssid or 0) & 15) << 1)
    if repeated:
        ssid_byte |= 0x80
    if last:
        ssid_byte |= 0x01
    return body + bytes([ssid_byte])


def kiss_frame(source, destination, path, info, sub_port=0):
    """FEND, command byte of `sub_port`, addresses, 03 F0, info (bytes or text), FEND."""
    if isinstance(info, str):
        info = info.encode("latin-1")
    frame = bytes([FEND, (sub_port & 15) << 4]) + field(destination)
    frame += field(source, last=not path)
    for i, entry in enumerate(path):
        frame += field(entry.rstrip("*"), entry.endswith("*"), i == len(path) - 1)
    return frame + b"\x03\xf0" + info + bytes([FEND])
