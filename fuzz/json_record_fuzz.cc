// Arbitrary bytes as event-log lines, each read both ways the report reads a record: whole,
// as a tree, and by pulling the members. Both must take the same lines as objects and give
// the same string, number and array of every name, so the frames read by their members count
// as they would read whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/report/json_record.h"

using namespace skyrelay::report::json_record;

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void CompareLine(std::string_view line) {
  std::optional<Value> whole = Parser(line).Document();
  const bool object = whole && whole->type == Value::Type::kObject;
  FlatRecord members;
  Check(Parser(line).Members(members) == object);
  if (!object) return;
  // Every name the line holds, and the names a record is read by.
  std::vector<std::string> names(whole->keys.begin(), whole->keys.end());
  for (const char* name : {"v", "time", "kind", "text", "raw", "copies", "count", ""}) {
    names.emplace_back(name);
  }
  for (const std::string& name : names) {
    Check(members.String(name) == whole->String(name));
    Check(members.Number(name) == whole->Number(name));
    Check(members.Items(name) == whole->Items(name));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    size_t end = input.find('\n');
    CompareLine(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return 0;
}
