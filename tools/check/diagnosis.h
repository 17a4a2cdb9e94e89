// The configuration check: SKYRELAY.INI as the station would read it, judged line by line and
// setting by setting, each problem one line with its fix. It reads the file, encodes the
// values and opens the links with the station's own code; the device facts come from the
// caller, so the judgement itself touches nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/posix/device_probe.h"
#include "platform/posix/tcp_link.h"

namespace skyrelay::check {

// kNote: a fact worth saying that is no problem (a KISS TCP server answers).
enum class Severity { kError, kWarning, kNote };

struct Finding {
  Severity severity;
  std::string text;  // one line, the operator's bytes escaped as \xNN, ending with the fix
};

struct CheckInput {
  std::optional<std::string> contents;  // SKYRELAY.INI as read; absent when it could not be
  platform::Failure readFailure;        // why it could not be read
  // The device the station opens for COM 1 or 2 ("./COM1", else "/dev/ttyS0"), and what a
  // path is. Only asked for links the configuration opens.
  std::function<std::string(int comNumber)> comPath;
  std::function<platform::posix::DeviceFacts(const std::string& path)> probe;
  // For a COM link that names a KISS TCP server ("tcp:HOST:PORT"): resolve it and connect and
  // close, sending nothing.
  std::function<platform::posix::TcpProbe(const std::string& linkTarget)> probeTcp;
  // Whether the APRS-IS server is probed too (with probeTcp). What it finds is a warning or a
  // note, never an error, so a check that prints errors alone (before every start of the
  // service) leaves it out rather than wait on a far server.
  bool probeInternet = true;
};

// Every problem found, in the order: the file, its lines, the calls and paths, the links,
// the identification.
std::vector<Finding> CheckConfiguration(const CheckInput& input);

// "error: ", "warning: " or "note: " and the text.
std::string FindingLine(const Finding& finding);

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn `a` into `b`:
// the optimal-string-alignment distance.
int EditDistance(std::string_view a, std::string_view b);

}  // namespace skyrelay::check
