// Placeholder until identification lands: the clock only.
#include "station/identification.h"
#include "control/station.h"
namespace skyrelay::station {
void OnTimerTick(control::Station& st) { st.tickFlag = true; }
void RunTickWork(control::Station& st) { st.tickFlag = false; }
float LoadFigure(float, float) { return 0; }
Bytes NumberText(float) { return {}; }
}  // namespace skyrelay::station
