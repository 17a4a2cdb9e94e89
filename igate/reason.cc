#include "igate/reason.h"

#include <array>
#include <utility>

namespace skyrelay::igate {
namespace {

constexpr std::array<std::pair<Reason, std::string_view>, 33> kWords = {{
    {Reason::kGated, "gated"},
    {Reason::kCutShort, "cut_short"},
    {Reason::kNotUi, "not_ui"},
    {Reason::kBadAddress, "bad_address"},
    {Reason::kPathTooLong, "path_too_long"},
    {Reason::kEmptyInfo, "empty_info"},
    {Reason::kGenericQuery, "generic_query"},
    {Reason::kInternetPath, "internet_path"},
    {Reason::kNoGatePath, "nogate_path"},
    {Reason::kThirdPartyInternet, "third_party_internet"},
    {Reason::kBadThirdParty, "bad_third_party"},
    {Reason::kLineTooLong, "line_too_long"},
    {Reason::kBadCall, "bad_call"},
    {Reason::kOwnFrame, "own_frame"},
    {Reason::kPacket, "packet"},
    {Reason::kComment, "comment"},
    {Reason::kLogresp, "logresp"},
    {Reason::kNotTnc2, "not_tnc2"},
    {Reason::kNotMessage, "not_message"},
    {Reason::kKissByte, "kiss_byte"},
    {Reason::kTooLongForRf, "too_long_for_rf"},
    {Reason::kBadVia, "bad_via"},
    {Reason::kAddresseeLocal, "addressee_local"},
    {Reason::kAddresseeNotHeard, "addressee_not_heard"},
    {Reason::kAddresseeTooFar, "addressee_too_far"},
    {Reason::kAddresseeOnInternet, "addressee_on_internet"},
    {Reason::kSenderOnRf, "sender_on_rf"},
    {Reason::kSenderNoGate, "sender_no_gate"},
    {Reason::kDuplicateMessage, "duplicate_message"},
    {Reason::kTxRate, "tx_rate"},
    {Reason::kSenderPosition, "sender_position"},
    {Reason::kUnverified, "unverified"},
    {Reason::kLinkDown, "link_down"},
}};

// The table is in the enum's order, so a reason's word is found by its number.
constexpr bool InEnumOrder() {
  for (size_t i = 0; i < kWords.size(); ++i) {
    if (static_cast<size_t>(kWords[i].first) != i) return false;
  }
  return static_cast<size_t>(Reason::kLinkDown) + 1 == kWords.size();
}
static_assert(InEnumOrder(), "every reason has its word, in the enum's order");

}  // namespace

std::string_view ReasonWord(Reason reason) {
  auto i = static_cast<size_t>(reason);
  return i < kWords.size() ? kWords[i].second : std::string_view("unknown");
}

}  // namespace skyrelay::igate
