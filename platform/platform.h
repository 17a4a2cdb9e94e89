// The bundle of platform services a Station runs on. main() owns the concrete objects;
// tests pass fakes.
#pragma once

#include "platform/clock.h"
#include "platform/config_source.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/service_notifier.h"
#include "platform/warnings.h"

namespace skyrelay::platform {

struct Platform {
  Clock& clock;
  Display& display;
  Keyboard& keyboard;
  SerialPorts& serial;
  Events& events;
  ConfigSource& config;
  ServiceNotifier* notifier = nullptr;  // none: there is no supervisor to tell
  Warnings* warnings = nullptr;         // none: the lines go to the console alone
};

}  // namespace skyrelay::platform
