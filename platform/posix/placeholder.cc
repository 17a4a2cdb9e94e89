// Placeholder until the POSIX platform lands.
namespace skyrelay::platform::posix {}
