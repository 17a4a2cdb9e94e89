// The transmit fan-out: the single exit for every frame the station sends.
#pragma once

namespace skyrelay::control {
struct Station;
}

namespace skyrelay::link {

// Sends WorkFrame to every enabled KISS sub-port of both ports (each shown as OUTA:/OUTB: and
// counted) and its monitor text to each TNC-mode port (SERA:/SERB:). Rewrites the first two
// bytes of WorkFrame in place for each KISS copy and does not restore them.
void FanOutFrame(control::Station& st);

}  // namespace skyrelay::link
