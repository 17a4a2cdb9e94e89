// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
// The operator console: the one-line command editor on row 25 and its commands (END, HELP,
// parameter queries).
#include "app/station.h"
#include "ax25/address.h"
#include "config/parameter_table.h"
#include "util/console_text.h"

namespace skyrelay::app {

namespace {

constexpr int kCommandRow = 25;
constexpr int kClearWidth = 79;  // column 80 of the command row is never written
const Bytes kBackspace("\x08", 1);
const Bytes kEnter("\x0D", 1);
const Bytes kAnswerIndent(9, ' ');

}  // namespace

// Writes `text` on the command row and puts the log cursor back where it was.
void Station::WriteCommandRow(const Bytes& text) {
  int row = screen_.row();
  int column = screen_.column();
  screen_.MoveTo(kCommandRow, 1);
  screen_.WriteText(text);
  screen_.MoveTo(row, column);
}

Bytes Station::PollKeyboard() {
  Bytes key = platform_.keyboard.ReadKey();
  if (key.empty()) return key;
  if (key == kBackspace) {
    // After an extended key this takes its scan-code byte only, as the PC did.
    key.clear();
    if (!commandBuffer_.empty()) commandBuffer_.pop_back();
  }
  if (key == kEnter) {
    RunCommand();
  } else {
    // Blanks before the first other character are dropped. Every other byte, control bytes
    // and the NUL of extended keys included, goes into the buffer as it is: the screen holds
    // bytes and the terminal shows each as its PC glyph, so nothing typed can act as a
    // terminal control.
    bool leadingBlank = commandBuffer_.empty() && key == " ";
    if (!leadingBlank && commandBuffer_.size() + key.size() <= kMaxCommandBytes) {
      commandBuffer_ += key;
    }
    DrawCommandRow();
  }
  return key;
}

void Station::RunCommand() {
  screen_.WriteLine(text::kCommandEcho + commandBuffer_);
  bool unanswered = true;
  const Bytes command = UpperAscii(commandBuffer_);

  if (command == "END") {
    stopReason_ = StopEvent::Reason::kEnd;
    screen_.WriteLine(StopLineText(stopReason_));
    Stop();
    return;
  }

  const config::ParameterTable& table = parameters_;
  if (command == "HELP") {
    for (int slot = 0; slot < config::kParameterSlots; ++slot) {
      if (table.name(slot).empty()) continue;
      if (!unanswered) screen_.WriteText(", ");
      screen_.WriteText(table.name(slot));
      unanswered = false;
    }
    screen_.EndLine();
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
    screen_.WriteLine(kAnswerIndent + table.name(slot) + " " + value);
    unanswered = false;
    break;
  }

  commandBuffer_.clear();
  ClearCommandRow();
  if (unanswered) screen_.WriteLine(kAnswerIndent + "EH?");
}

// "CMD:", the command and one blank. A command longer than the row leaves its head off and
// shows the tail that fits, the blank in column 80: the row never wraps into the log and
// every column it wrote is one the next draw or clear writes again.
void Station::DrawCommandRow() {
  const Bytes prompt = "CMD:";
  const size_t room = platform::kScreenColumns - prompt.size() - 1;
  const size_t from = commandBuffer_.size() > room ? commandBuffer_.size() - room : 0;
  WriteCommandRow(prompt + commandBuffer_.substr(from) + " ");
}

void Station::ClearCommandRow() { WriteCommandRow(Bytes(kClearWidth, ' ')); }

}  // namespace skyrelay::app
