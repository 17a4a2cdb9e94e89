// Placeholder until the operator console lands: keys are taken and returned.
#include "control/console.h"
#include "control/station.h"
namespace skyrelay::control {
Bytes PollKeyboard(Station& st) { return st.platform.keyboard.ReadKey(); }
void RunCommand(Station&) {}
void DrawCommandRow(Station&) {}
void ClearCommandRow(Station&) {}
}  // namespace skyrelay::control
