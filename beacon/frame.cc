// Compiled for size: a beacon is built now and then.
#include "beacon/frame.h"

#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "beacon/position.h"
#include "igate/server_line.h"

namespace skyrelay::beacon {

BeaconFrame BuildOwnFrame(std::string_view ownCall, std::string_view via, std::string_view info) {
  BeaconFrame out;
  Bytes path;
  if (!via.empty()) {
    ax25::EncodeResult encoded = ax25::EncodePath(via);
    if (encoded.error) {
      out.error = "via=" + Bytes(via) + ": " + *encoded.error;
      return out;
    }
    path = std::move(encoded.field);
    path.back() = static_cast<char>(path.back() | ax25::kEndBit);
  }
  out.frame = ax25::OwnFrameHead(ownCall, path) + Bytes(info) + ax25::kFend;
  return out;
}

BeaconFrame BuildBeaconFrame(std::string_view ownCall, const BeaconSettings& settings) {
  return BuildOwnFrame(ownCall, settings.via, BeaconInfo(settings));
}

Bytes InternetLineFrom(std::string_view call, std::string_view info) {
  if (!igate::IsAprsIsAddress(call)) return {};
  return Bytes(call) + ">" + ax25::DecodeAddress(ax25::kAprsDestination) + ",TCPIP*:" +
         Bytes(info);
}

Bytes InternetLine(std::string_view ownCall, const BeaconSettings& settings) {
  return InternetLineFrom(ax25::DecodeAddress(ownCall), BeaconInfo(settings));
}

}  // namespace skyrelay::beacon
