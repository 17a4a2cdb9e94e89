// The console's fixed texts, defined once for every part that writes them (the station's
// layers) and every part that reads them back (the report's console reader). A line's
// variable parts (calls, counts, the clock) are put together where it is written.
#pragma once

namespace skyrelay::text {

// Start-up.
inline constexpr char kReadingFile[] = "READING SKYRELAY.INI FILE";
inline constexpr char kSettingCallsign[] = "SETTING CALLSIGN";
inline constexpr char kSettingPath[] = "SETTING PATH";
inline constexpr char kListingIndent[] = "     ";  // before each configuration line and value
inline constexpr char kComPort[] = "COMPORT ";   // then the number and one of the two below
inline constexpr char kOpenedKiss[] = " OPENED FOR KISS MODE";
inline constexpr char kOpenedTnc[] = " OPENED FOR TNC MODE";
inline constexpr char kInitialized[] = " initalized - Press <F10> to exit";  // after the version

// Frames. The copies are "OUT" or "SER", the port letter and ":" before the monitor text.
inline constexpr char kHeard[] = " IN:";
inline constexpr char kKissCopy[] = "OUT";
inline constexpr char kTextCopy[] = "SER";
inline constexpr char kTrackerType[] = "TRACKER TYPE PACKET";
inline constexpr char kNotCompressible[] = "         NOT A COMPRESSIBLE PACKET";
inline constexpr char kEligible[] = "         ELLIGIBLE FOR COMPRESSION";
inline constexpr char kCompressingBy[] = "COMPRESSING BY ";
inline constexpr char kIdentifying[] = "IDENTIFYING";  // then "/figure" per sub-port, "/hh:mm"

// The channel protections' lines after a frame heard, and the viscous hold's end ("DELAYED:"
// and the monitor text of the frame as it was heard, then its copies).
inline constexpr char kViscousHeldFor[] = "VISCOUS DELAY: HELD FOR ";  // then seconds, " S"
inline constexpr char kViscousCopyOfHeld[] = "VISCOUS DELAY: A COPY OF A HELD FRAME";
inline constexpr char kViscousHeardRepeated[] =
    "VISCOUS DELAY: HEARD REPEATED, HELD FRAME DROPPED";
inline constexpr char kViscousCopyOfDropped[] = "VISCOUS DELAY: A COPY OF A DROPPED FRAME";
inline constexpr char kViscousNoRoom[] = "VISCOUS DELAY: NO ROOM TO HOLD IT, SENT AT ONCE";
inline constexpr char kHoldEnded[] = "DELAYED:";
inline constexpr char kSourceRateLimit[] = "SOURCE RATE LIMIT: ";  // then the figures
inline constexpr char kStationRateLimit[] = "RATE LIMIT: ";        // then the figures

// The command row and the stop.
inline constexpr char kCommandEcho[] = "command:";
inline constexpr char kTerminating[] = "SKYRELAY terminating";
inline constexpr char kExiting[] = "EXITING SKYRELAY";  // after the clock and a blank

}  // namespace skyrelay::text
