#include "app/reasons.h"

namespace skyrelay::app {

std::string_view ReasonWord(Reason reason) { return Describe(reason).word; }

std::optional<Reason> ReasonOfWord(std::string_view word) {
  if (word.empty()) return std::nullopt;
  for (const ReasonEntry& e : kReasonCatalogue) {
    if (e.word == word) return e.reason;
  }
  return std::nullopt;
}

std::optional<igate::Reason> GateReasonOfWord(std::string_view word) {
  for (const GateReasonEntry& e : kGateCatalogue) {
    if (e.way != GateWay::kNone && igate::ReasonWord(e.reason) == word) return e.reason;
  }
  return std::nullopt;
}

}  // namespace skyrelay::app
