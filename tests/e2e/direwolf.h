// Dire Wolf (Debian's direwolf) as a peer in end-to-end tests: run without a sound card
// (ADEVICE stdin null, audio written to its stdin), fed with audio that gen_packets makes from
// monitor text, and reached on its KISS TCP port on 127.0.0.1.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness.h"
#include "util/bytes.h"

namespace skyrelay::e2e {

inline constexpr const char* kDirewolf = "/usr/bin/direwolf";
inline constexpr const char* kGenPackets = "/usr/bin/gen_packets";
inline constexpr const char* kStdbuf = "/usr/bin/stdbuf";

// True when direwolf, gen_packets and stdbuf are all installed (tests skip without them).
bool HasDirewolfTools();

// A TCP port on 127.0.0.1 that was free a moment ago, below the kernel's ephemeral range
// (Dire Wolf takes no KISS port above 49151).
int FreeLoopbackPort();

// Audio of `text` (one TNC2 monitor line) as gen_packets makes it, 44.1 kHz: the whole .wav
// file, its header included (a few samples of noise to Dire Wolf). gen_packets keeps the line
// end of its input in the frame, so the frame of "...:>x" + "\n" ends in an LF.
std::string Audio(const ScratchDir& dir, const std::string& name, const std::string& text);

// The frame of exactly `text`, nothing added: the samples of gen_packets' .wav without its
// 44-byte header; empty when gen_packets failed.
std::string ExactAudio(const ScratchDir& dir, const std::string& name, const std::string& text);

// Dire Wolf with the configuration `conf` (written to `name`.conf) and `options`, without a
// sound card: audio comes on its stdin, 44.1 kHz. Line-buffered so its log arrives as it
// happens; null unless it starts and its log shows `ready`.
std::unique_ptr<Process> RunDirewolf(const ScratchDir& dir, const std::string& name,
                                     const std::string& conf,
                                     const std::vector<std::string>& options,
                                     const std::string& ready);

// Writes 0.1 s of silence to Dire Wolf at a time, up to 20 s, until its log shows `needle`
// at or after `from`: Dire Wolf transmits only once it finds the channel clear, which it
// learns from its audio input, and its demodulator hands on a frame only once audio after
// it has come.
bool SilenceUntil(Process& direwolf, const std::string& needle, size_t from = 0);

// A client of a KISS TCP port on 127.0.0.1: the frames it receives, FEND to FEND, as they
// came (escapes kept), the way the station's links hold them.
class KissTcpClient {
 public:
  explicit KissTcpClient(int port);  // connected(): false when the connection failed
  ~KissTcpClient();
  KissTcpClient(const KissTcpClient&) = delete;
  KissTcpClient& operator=(const KissTcpClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Sends `bytes` (KISS frames, escaped) within `seconds`; true when all went.
  bool Send(std::string_view bytes, double seconds = 5);
  // Reads until `n` frames in all have come or `seconds` pass; true when they have.
  bool ReadFrames(size_t n, double seconds);
  const std::vector<Bytes>& frames() const { return frames_; }

 private:
  int fd_ = -1;
  Bytes pending_;
  std::vector<Bytes> frames_;
};

}  // namespace skyrelay::e2e
