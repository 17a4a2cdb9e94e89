// Compiled for size: a beacon is built now and then.
#include "beacon/frame.h"

#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "beacon/position.h"
#include "igate/server_line.h"

namespace skyrelay::beacon {

BeaconFrame BuildBeaconFrame(std::string_view ownCall, const BeaconSettings& settings) {
  BeaconFrame out;
  Bytes path;
  if (!settings.via.empty()) {
    ax25::EncodeResult encoded = ax25::EncodePath(settings.via);
    if (encoded.error) {
      out.error = "via=" + settings.via + ": " + *encoded.error;
      return out;
    }
    path = std::move(encoded.field);
    path.back() = static_cast<char>(path.back() | ax25::kEndBit);
  }
  out.frame = ax25::OwnFrameHead(ownCall, path) + BeaconInfo(settings) + ax25::kFend;
  return out;
}

Bytes InternetLine(std::string_view ownCall, const BeaconSettings& settings) {
  const Bytes call = ax25::DecodeAddress(ownCall);
  if (!igate::IsAprsIsAddress(call)) return {};
  return call + ">" + ax25::DecodeAddress(ax25::kAprsDestination) +
         ",TCPIP*:" + BeaconInfo(settings);
}

}  // namespace skyrelay::beacon
