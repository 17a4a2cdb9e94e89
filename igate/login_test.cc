#include "igate/login.h"

#include <gtest/gtest.h>

#include <string>

namespace skyrelay::igate {
namespace {

// The pairs were worked out apart from this code, with the published algorithm in Python:
//   def passcode(call):
//       call = call.upper().split('-')[0]
//       h = 0x73e2
//       for i in range(0, len(call), 2):
//           h ^= ord(call[i]) << 8
//           if i + 1 < len(call): h ^= ord(call[i + 1])
//       return h & 0x7fff
// and "A" by hand: 0x73E2 ^ 0x4100 = 0x32E2 = 13026. N0CALL's 13023 is the pair widely
// published as an example.
TEST(Passcode, KnownCalls) {
  struct PasscodeCase {
    std::string_view call;
    int passcode;
  };
  const PasscodeCase cases[] = {
      {"N0CALL", 13023}, {"N0CALL-7", 13023}, {"nocall", 12960}, {"W1AW", 25988},
      {"K1A", 31187},    {"DL1ABC", 17580},   {"A", 13026},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Passcode(c.call), c.passcode) << c.call;
  }
}

TEST(BuildLoginLine, LineOrRefusal) {
  struct LoginCase {
    std::string name;
    std::string call, version, filter;
    std::string line;  // empty: refused
  };
  const LoginCase cases[] = {
      {"with a filter", "N0CALL-10", "1.0.0", "r/49/-72/50 t/m",
       "user N0CALL-10 pass 13023 vers SkyRelay 1.0.0 filter r/49/-72/50 t/m\r\n"},
      {"without a filter", "N0CALL", "1.0.0", "", "user N0CALL pass 13023 vers SkyRelay 1.0.0\r\n"},
      {"filter injecting a line", "N0CALL", "1.0.0", "r/1/2/3\r\n# x", ""},
      {"filter with a LF", "N0CALL", "1.0.0", "r/1/2/3\nuser X", ""},
      {"filter with a NUL", "N0CALL", "1.0.0", std::string("a\0b", 3), ""},
      {"filter with DEL", "N0CALL", "1.0.0", "a\x7F", ""},
      {"call with CR LF", "N0CALL\r\n", "1.0.0", "", ""},
      {"call with a blank", "N0CALL pass", "1.0.0", "", ""},
      {"empty call", "", "1.0.0", "", ""},
      {"version with a blank", "N0CALL", "1.0 filter", "", ""},
      {"version with a LF", "N0CALL", "1.0\n", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoginLine login = BuildLoginLine(c.call, 13023, c.version, c.filter);
    EXPECT_EQ(login.line, c.line);
    EXPECT_EQ(login.error.has_value(), c.line.empty());
  }
}

}  // namespace
}  // namespace skyrelay::igate
