// The station's failure messages: the first stderr line of a run that ends on a failure and
// the "message" of its stop record. Defined once for every part that raises them (the
// platform, the links, the configuration, the start-up) and every part that recognises them
// (the report's log readers, the configuration check). What failed in detail (the device,
// the file, the OS reason) goes on the second line and is no part of the message.
#pragma once

#include <array>
#include <string_view>

namespace skyrelay::text {

// SKYRELAY.INI is missing.
inline constexpr char kFileNotFound[] = "File not found";
// Opening a link: no such serial device (or a KISS TCP server's name that does not resolve).
inline constexpr char kDeviceUnavailable[] = "Device unavailable";
// A rate or a KISS TCP address the link does not take; SKYRELAY.INI not a regular file.
inline constexpr char kBadFileName[] = "Bad file name";
// Port A and port B on one COM port: the second open fails.
inline constexpr char kFileAlreadyOpen[] = "File already open";
// A link that reported a receive or write error, or hung up.
inline constexpr char kDeviceIoError[] = "Device I/O error";
// A receive buffer that overflowed. The kernel's buffer of a Linux serial port never reports
// this to the station; a log that names it is still read as a stop.
inline constexpr char kCommunicationBufferOverflow[] = "Communication-buffer overflow";
// A value of SKYRELAY.INI that cannot be encoded: "Cannot encode KEY value VALUE: reason".
inline constexpr char kCannotEncode[] = "Cannot encode ";
// What the station sets up before the console: its signals and the files it was told to keep.
inline constexpr char kCannotWatchSignals[] = "Cannot watch for signals";
inline constexpr char kCannotOpenEventLog[] = "Cannot open the event log";
inline constexpr char kCannotWriteMetrics[] = "Cannot write the metrics file";
inline constexpr char kEventsAndMetricsOneFile[] =
    "The event log and the metrics file are one file";
inline constexpr char kCannotOpenDevNull[] =
    "Cannot open /dev/null for a closed standard input or output";

// Every message above that stands whole.
inline constexpr std::array<std::string_view, 11> kFailureMessages = {
    kFileNotFound,       kDeviceUnavailable,  kBadFileName,
    kFileAlreadyOpen,    kDeviceIoError,      kCommunicationBufferOverflow,
    kCannotWatchSignals, kCannotOpenEventLog, kCannotWriteMetrics,
    kEventsAndMetricsOneFile, kCannotOpenDevNull};
// The messages that go on after these words with what failed.
inline constexpr std::array<std::string_view, 1> kFailureMessageStarts = {kCannotEncode};

// True when `line` is one of the station's failure messages. A failure the OS names in its
// own words (permission denied, ...) is not recognised by its text.
constexpr bool IsFailureMessage(std::string_view line) {
  for (std::string_view message : kFailureMessages) {
    if (line == message) return true;
  }
  for (std::string_view start : kFailureMessageStarts) {
    if (line.substr(0, start.size()) == start) return true;
  }
  return false;
}

}  // namespace skyrelay::text
