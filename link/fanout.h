// The transmit fan-out: the single exit for every frame the station sends, to every enabled
// KISS sub-port of both links and, as monitor text, to every TNC-mode link.
#pragma once

namespace skyrelay::app {
struct Station;
}

namespace skyrelay::link {

// Sends WorkFrame, in this order: port A KISS, one copy per sub-port p (0-15) whose PORTA
// character p+1 is above "1", each with FEND and command byte p*16 in its first two bytes,
// shown as "OUTA:" + monitor text and its length added to portCounters[p]; port B KISS the
// same with PORTB and "OUTB:"; port A TNC "SERA:" + monitor text, written with LF; port B TNC
// "SERB:". The first two bytes of WorkFrame keep the last copy's values (never restored).
void FanOutFrame(app::Station& st);

}  // namespace skyrelay::link
