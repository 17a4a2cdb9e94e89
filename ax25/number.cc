// Placeholder until the codec lands.
#include "ax25/number.h"
namespace skyrelay::ax25 {
double ReadNumber(std::string_view) { return 0; }
}  // namespace skyrelay::ax25
