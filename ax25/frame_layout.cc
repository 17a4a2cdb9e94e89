#include "ax25/frame_layout.h"

namespace skyrelay::ax25 {

bool TransmitsOn(std::string_view mask, int subPort) {
  return Has(mask, subPort + 1) && At(mask, subPort + 1) > '1';
}

bool ReportsOn(std::string_view mask, int subPort) {
  return !(Has(mask, subPort + 1) && At(mask, subPort + 1) == '0');
}

int SubPortOf(std::string_view frame) { return Has(frame, 2) ? (At(frame, 2) & 0xF0) / 16 : 0; }

Bytes SpliceFrame(std::string_view frame, int keep, std::string_view insert, int resumeAt) {
  Bytes out = Slice(frame, 1, keep);
  out.append(insert);
  out += From(frame, resumeAt < 1 ? 1 : resumeAt);
  return out;
}

Bytes Information(std::string_view frame, int pair) {
  return Slice(frame, pair + 2, static_cast<int>(frame.size()) - 1);
}

Bytes InformationWithoutLastByte(std::string_view frame, int pair) {
  return Slice(frame, pair + 2, static_cast<int>(frame.size()) - 2);
}

}  // namespace skyrelay::ax25
