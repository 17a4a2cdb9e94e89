// Placeholder until the codec lands.
#include "ax25/address.h"
namespace skyrelay::ax25 {
EncodeResult EncodeAddress(std::string_view) { return {kBlankAddress, std::nullopt}; }
EncodeResult EncodePath(std::string_view) { return {kBlankAddress, std::nullopt}; }
Bytes DecodeAddress(std::string_view) { return {}; }
Bytes DecodeAddressPadded(std::string_view) { return {}; }
bool SameAddress(std::string_view, std::string_view) { return false; }
int FindPathEnd(std::string_view) { return 0; }
}  // namespace skyrelay::ax25
