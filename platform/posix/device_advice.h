// What the station says when a COM port's device cannot serve as a TNC's line, and how to
// fix it: decided from the device's facts (ProbeDevice) before anything is opened, and from
// the OS error when an open fails. The station and the configuration check both say it from
// here, so they refuse the same devices with the same words.
#pragma once

#include <optional>
#include <string>

#include "platform/failure.h"
#include "platform/posix/device_probe.h"

namespace skyrelay::platform::posix {

// "COM1 (./COM1 -> /tmp/kisstnc -> /dev/pts/4)": the COM port, the name the station opens
// and every link after it as written.
std::string DeviceName(const DeviceFacts& facts, int comNumber);

// Why the station will not use the device for COM `comNumber`, from its facts alone: nothing
// there (a dangling link, no fallback device), a directory, a plain file, a character device
// that is no terminal line (/dev/null), the terminal of whoever runs the station (/dev/tty,
// the console, /dev/ptmx), or one this user may not read and write. The message is the
// station's failure; the detail names the device chain and what to change. Nothing: the
// device may be opened.
std::optional<Failure> RefuseDevice(const DeviceFacts& facts, int comNumber);

// The failure for an open of the device that failed with `error` (errno).
Failure OpenFailure(int error, const DeviceFacts& facts, int comNumber);

// "crw-rw----": the file type letter and the permission bits, as ls shows them.
std::string ModeText(const DeviceFacts& facts);

}  // namespace skyrelay::platform::posix
