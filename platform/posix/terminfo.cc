#include "platform/posix/terminfo.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <type_traits>

namespace skyrelay::platform::posix {

// The library and the few functions of it the drawing uses, looked up once.
struct Terminfo::Library {
  using SetUpTerm = int (*)(const char* term, int fd, int* error);
  using GetString = char* (*)(const char* name);
  using GetNumber = int (*)(const char* name);
  using Parameters = char* (*)(const char* format, ...);
  using SetCurrent = void* (*)(void* terminal);
  using Delete = int (*)(void* terminal);

  void* handle = nullptr;
  SetUpTerm setupterm = nullptr;
  GetString tigetstr = nullptr;
  GetNumber tigetflag = nullptr;
  GetNumber tigetnum = nullptr;
  Parameters tiparm = nullptr;
  SetCurrent set_curterm = nullptr;
  Delete del_curterm = nullptr;

  static std::shared_ptr<Library> Open() {
    auto library = std::make_shared<Library>();
    // Never closed: the library keeps caches of its own, which stay valid (and reachable) only
    // while it is mapped; loaded once, it costs nothing more to keep to the end of the run.
    library->handle = dlopen("libtinfo.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library->handle) return nullptr;
    auto find = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
          dlsym(library->handle, name));
      return function != nullptr;
    };
    if (!find(library->setupterm, "setupterm") || !find(library->tigetstr, "tigetstr") ||
        !find(library->tigetflag, "tigetflag") || !find(library->tigetnum, "tigetnum") ||
        !find(library->tiparm, "tiparm") || !find(library->set_curterm, "set_curterm") ||
        !find(library->del_curterm, "del_curterm")) {
      return nullptr;
    }
    return library;
  }

  // The capability `name` as it stands (padding and all); empty when the terminal lacks it.
  std::string Raw(const char* name) const {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
  }
  std::string String(const char* name) const { return WithoutPadding(Raw(name)); }
  bool Flag(const char* name) const { return tigetflag(name) > 0; }
  int Number(const char* name) const { return std::max(tigetnum(name), 0); }
};

std::unique_ptr<Terminfo> Terminfo::Load(const char* term, int fd) {
  if (!term || !*term) return nullptr;
  std::shared_ptr<Library> library = Library::Open();
  if (!library) return nullptr;
  int error = 0;
  if (library->setupterm(term, fd, &error) != 0 || error != 1) return nullptr;
  std::unique_ptr<Terminfo> info(new Terminfo);
  TerminalCapabilities& c = info->capabilities_;
  const std::string cup = library->Raw("cup");
  const std::string csr = library->Raw("csr");
  c.enterFullScreen = library->String("smcup");
  c.leaveFullScreen = library->String("rmcup");
  c.clearScreen = library->String("clear");
  if (c.clearScreen.empty()) {
    std::string home = library->String("home");
    std::string toEnd = library->String("ed");
    if (!home.empty() && !toEnd.empty()) c.clearScreen = home + toEnd;
  }
  c.attributesOff = library->String("sgr0");
  c.insertOff = library->String("rmir");
  c.keypadOff = library->String("rmkx");
  c.autoMarginOn = library->String("smam");
  c.autoMarginOff = library->String("rmam");
  c.autoMargin = library->Flag("am");
  c.wrapDeferred = library->Flag("xenl");
  info->lines_ = library->Number("lines");
  info->columns_ = library->Number("cols");
  // The entry itself is not kept: everything needed is copied out of it.
  library->del_curterm(library->set_curterm(nullptr));
  if (cup.empty()) return nullptr;
  // tiparm works on the template alone and holds its result until the next call.
  auto expand = [library](const std::string& format, int a, int b) {
    const char* bytes = library->tiparm(format.c_str(), a, b);
    return bytes ? WithoutPadding(bytes) : std::string();
  };
  c.moveTo = [expand, cup](int row, int column) { return expand(cup, row, column); };
  if (!csr.empty()) {
    c.scrollRegion = [expand, csr](int top, int bottom) { return expand(csr, top, bottom); };
  }
  info->library_ = std::move(library);
  return info;
}

Terminfo::~Terminfo() = default;

}  // namespace skyrelay::platform::posix
