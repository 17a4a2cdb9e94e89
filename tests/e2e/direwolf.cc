#include "tests/e2e/direwolf.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace skyrelay::e2e {

bool HasDirewolfTools() {
  for (const char* tool : {kDirewolf, kGenPackets, kStdbuf}) {
    if (access(tool, X_OK) != 0) return false;
  }
  return true;
}

int FreeLoopbackPort() {
  for (int i = 0; i < 200; ++i) {
    int port = 20000 + (getpid() * 7 + i * 131) % 20000;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (free) return port;
  }
  return -1;
}

namespace {

// The .wav gen_packets makes of the file `name`.txt holding `text`; empty when it failed.
std::string GenPackets(const ScratchDir& dir, const std::string& name, const std::string& text) {
  if (!dir.WriteFile(name + ".txt", text)) return {};
  Process gen(
      dir.path(),
      {"-r", "44100", "-o", dir.path() + "/" + name + ".wav", dir.path() + "/" + name + ".txt"},
      Console::kPipes, kGenPackets);
  ExitStatus status = gen.WaitOrKill(20);
  if (!status.exited || status.code != 0) return {};
  return ReadFile(dir.path() + "/" + name + ".wav");
}

}  // namespace

std::string Audio(const ScratchDir& dir, const std::string& name, const std::string& text) {
  return GenPackets(dir, name, text + "\n");
}

std::string ExactAudio(const ScratchDir& dir, const std::string& name, const std::string& text) {
  constexpr size_t kWavHeader = 44;
  std::string wav = GenPackets(dir, name, text);
  if (wav.size() <= kWavHeader || wav.compare(0, 4, "RIFF") != 0) return {};
  return wav.substr(kWavHeader);
}

std::unique_ptr<Process> RunDirewolf(const ScratchDir& dir, const std::string& name,
                                     const std::string& conf,
                                     const std::vector<std::string>& options,
                                     const std::string& ready) {
  if (!dir.WriteFile(name + ".conf", "ARATE 44100\nCHANNEL 0\nMODEM 1200\nAGWPORT 0\n" + conf)) {
    return nullptr;
  }
  std::vector<std::string> args = {"-oL", kDirewolf, "-t",
                                   "0",   "-c",      dir.path() + "/" + name + ".conf"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("-");
  auto direwolf = std::make_unique<Process>(dir.path(), args, Console::kPipes, kStdbuf);
  if (!direwolf->started()) return nullptr;
  if (!direwolf->ReadStdoutUntil(ready, 20)) return nullptr;
  return direwolf;
}

bool SilenceUntil(Process& direwolf, const std::string& needle, size_t from) {
  const std::string silence(8820, '\0');
  for (int i = 0; i < 200; ++i) {
    if (!direwolf.WriteStdin(silence, 5)) return false;
    if (direwolf.ReadStdoutUntil(needle, 0.1, from)) return true;
  }
  return false;
}

KissTcpClient::KissTcpClient(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return;
  }
  fd_ = fd;
}

KissTcpClient::~KissTcpClient() {
  if (fd_ >= 0) close(fd_);
}

bool KissTcpClient::Send(std::string_view bytes, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  while (fd_ >= 0 && !bytes.empty()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return fd_ >= 0;
}

bool KissTcpClient::ReadFrames(size_t n, double seconds) {
  constexpr char kFend = '\xC0';
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  while (fd_ >= 0 && frames_.size() < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const char b = buffer[i];
      if (b == kFend) {
        // A FEND closes what came since the last one (empty between back-to-back FENDs)
        // and opens the next frame.
        if (pending_.size() > 1) frames_.push_back(pending_ + kFend);
        pending_.assign(1, kFend);
      } else if (!pending_.empty() && pending_.size() < 4096) {
        pending_ += b;
      }
    }
  }
  return frames_.size() >= n;
}

}  // namespace skyrelay::e2e
