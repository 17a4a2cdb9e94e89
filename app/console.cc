#include "app/console.h"

#include "ax25/address.h"
#include "app/main_loop.h"
#include "config/parameter_table.h"
#include "app/station.h"

namespace skyrelay::app {

namespace {

constexpr int kCommandRow = 25;
constexpr int kClearWidth = 79;  // column 80 of the command row is never written
const Bytes kBackspace("\x08", 1);
const Bytes kEnter("\x0D", 1);
const Bytes kAnswerIndent(9, ' ');

// Writes `text` on the command row and puts the log cursor back where it was.
void WriteCommandRow(Station& st, const Bytes& text) {
  int row = st.screen.row();
  int column = st.screen.column();
  st.screen.MoveTo(kCommandRow, 1);
  st.screen.WriteText(text);
  st.screen.MoveTo(row, column);
}

}  // namespace

Bytes PollKeyboard(Station& st) {
  Bytes key = st.platform.keyboard.ReadKey();
  if (key.empty()) return key;
  if (key == kBackspace) {
    // After an extended key this takes its scan-code byte only, as the PC did.
    key.clear();
    if (!st.commandBuffer.empty()) st.commandBuffer.pop_back();
  }
  if (key == kEnter) {
    RunCommand(st);
  } else {
    // Blanks before the first other character are dropped. Every other byte, control bytes
    // and the NUL of extended keys included, goes into the buffer as it is: the screen holds
    // bytes and the terminal shows each as its PC glyph, so nothing typed can act as a
    // terminal control.
    bool leadingBlank = st.commandBuffer.empty() && key == " ";
    if (!leadingBlank && st.commandBuffer.size() + key.size() <= kMaxCommandBytes) {
      st.commandBuffer += key;
    }
    DrawCommandRow(st);
  }
  return key;
}

void RunCommand(Station& st) {
  st.screen.WriteLine("command:" + st.commandBuffer);
  st.unanswered = true;
  const Bytes command = UpperAscii(st.commandBuffer);

  if (command == "END") {
    st.screen.WriteLine("SKYRELAY terminating");
    StopStation(st);
    return;
  }

  const config::ParameterTable& table = st.parameters;
  if (command == "HELP") {
    for (int slot = 0; slot < config::kParameterSlots; ++slot) {
      if (table.name(slot).empty()) continue;
      if (!st.unanswered) st.screen.WriteText(", ");
      st.screen.WriteText(table.name(slot));
      st.unanswered = false;
    }
    st.screen.EndLine();
  }

  // The empty command finds the first nameless slot and shows its empty value.
  for (int slot = 0; slot < config::kParameterSlots; ++slot) {
    if (table.name(slot) != command) continue;
    Bytes value = table.value(slot);
    // Encoded calls, aliases and paths start with a shifted letter (0x82 and up); text read
    // from the file starts at or below "z".
    if (!value.empty() && static_cast<uint8_t>(value[0]) > 0x7A) {
      value = ax25::DecodeAddressPadded(value);
    }
    st.screen.WriteLine(kAnswerIndent + table.name(slot) + " " + value);
    st.unanswered = false;
    break;
  }

  st.commandBuffer.clear();
  ClearCommandRow(st);
  if (st.unanswered) st.screen.WriteLine(kAnswerIndent + "EH?");
}

void DrawCommandRow(Station& st) { WriteCommandRow(st, "CMD:" + st.commandBuffer + " "); }

void ClearCommandRow(Station& st) { WriteCommandRow(st, Bytes(kClearWidth, ' ')); }

}  // namespace skyrelay::app
