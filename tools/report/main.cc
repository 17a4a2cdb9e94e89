// skyrelay-report: reads the station's event log or its line-mode console log (a file or
// standard input; plain or as journalctl -o short-iso prints it) and writes the report page,
// or its JSON. With --follow it keeps reading, through rotations of a file, and rewrites the
// page atomically every --every seconds.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/posix/config_source.h"
#include "platform/posix/followed_file.h"
#include "platform/posix/journal.h"
#include "platform/posix/replace_file.h"
#include "skyrelay_version.h"
#include "tools/report/judge.h"
#include "tools/report/render.h"
#include "tools/report/report.h"
#include "util/civil_date.h"
#include "util/escape.h"

namespace {

using namespace skyrelay::report;

constexpr const char* kUsage =
    "Usage: skyrelay-report [options] [LOG]\n"
    "Reads the SkyRelay station's event log (skyrelay --events) or its line-mode console log\n"
    "(LOG, or standard input when LOG is absent or -), plain or as\n"
    "'journalctl -u skyrelay -o short-iso' prints it, and writes one self-contained HTML\n"
    "page (or JSON).\n"
    "  -o, --output FILE  write to FILE (replaced atomically) instead of standard output\n"
    "  --json             the figures as JSON instead of the page\n"
    "  --follow           keep reading (a growing file, also across its rotation, or a\n"
    "                     pipe) and rewrite FILE; the page reloads itself\n"
    "  --every SECONDS    how often --follow rewrites FILE (default 60)\n"
    "  --date YYYY-MM-DD  the date of a plain log's first line (plain logs carry no date)\n"
    "  --config PATH      the station's SKYRELAY.INI (or the directory that holds it): a\n"
    "                     console log's frames are judged by the station's own rules on it\n"
    "                     (the event log needs none)\n"
    "  --version          the version\n";

constexpr size_t kChunk = 1 << 16;
constexpr size_t kBlock = 1 << 20;  // a whole file is read in large blocks: fewer system calls
constexpr size_t kMaxLine = 1 << 16;  // longer lines are cut here; the rest is skipped

struct Options {
  std::string input = "-";
  std::string output;
  bool json = false;
  bool follow = false;
  double every = 60;
  std::optional<Seconds> date;
  std::string config;
};

std::optional<Seconds> ParseDate(const std::string& s) {
  int y, m, d;
  char tail;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  return skyrelay::util::DaysFromCivil(y, m, d) * skyrelay::util::kSecondsPerDay;
}

// Exit status 2 with a message on a bad command line.
std::optional<Options> ParseArgs(int argc, char** argv, int& status) {
  Options o;
  bool haveInput = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      status = 0;
      return std::nullopt;
    } else if (a == "--version") {
      std::printf("skyrelay-report %s%s%s\n", SKYRELAY_PROJECT_VERSION,
                  SKYRELAY_GIT_REVISION[0] ? " git " : "", SKYRELAY_GIT_REVISION);
      status = 0;
      return std::nullopt;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--follow") {
      o.follow = true;
    } else if (a == "-o" || a == "--output" || a == "--every" || a == "--date" ||
               a == "--config") {
      std::optional<std::string> v = value();
      if (!v) {
        std::fprintf(stderr, "skyrelay-report: %s needs a value\n", a.c_str());
        status = 2;
        return std::nullopt;
      }
      if (a == "--every") {
        char* end = nullptr;
        o.every = std::strtod(v->c_str(), &end);
        if (*end != '\0' || !(o.every > 0) || o.every > 86400) {
          std::fprintf(stderr, "skyrelay-report: --every takes seconds, more than 0\n");
          status = 2;
          return std::nullopt;
        }
      } else if (a == "--date") {
        o.date = ParseDate(*v);
        if (!o.date) {
          std::fprintf(stderr, "skyrelay-report: --date takes YYYY-MM-DD\n");
          status = 2;
          return std::nullopt;
        }
      } else if (a == "--config") {
        o.config = *v;
      } else {
        o.output = *v;
      }
    } else if (!haveInput && (a == "-" || a.empty() || a[0] != '-')) {
      o.input = a;
      haveInput = true;
    } else {
      std::fprintf(stderr, "skyrelay-report: unknown argument %s (see --help)\n", a.c_str());
      status = 2;
      return std::nullopt;
    }
  }
  if (o.follow && o.output.empty()) {
    std::fprintf(stderr, "skyrelay-report: --follow needs --output FILE to rewrite\n");
    status = 2;
    return std::nullopt;
  }
  return o;
}

// Writes `text` to `path` through a fresh temporary file renamed over it, so a reader never
// sees half a page; "" is standard output.
bool WriteOut(const std::string& path, const std::string& text) {
  if (path.empty()) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
  }
  if (std::optional<std::string> failure = skyrelay::platform::posix::ReplaceFile(path, text)) {
    std::fprintf(stderr, "skyrelay-report: %s\n", skyrelay::util::Escaped(*failure).c_str());
    return false;
  }
  return true;
}

// Splits the byte stream into lines, keeping at most kMaxLine bytes of any one line.
class LineSplitter {
 public:
  template <typename F>
  void Feed(const char* data, size_t size, F&& each) {
    size_t start = 0;
    for (;;) {
      const void* hit = std::memchr(data + start, '\n', size - start);
      size_t end = hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : size;
      if (partial_.empty() && hit) {
        each(std::string_view(data + start, std::min(end - start, kMaxLine)));
      } else {
        size_t room = kMaxLine > partial_.size() ? kMaxLine - partial_.size() : 0;
        partial_.append(data + start, std::min(end - start, room));
        if (hit) {
          each(std::string_view(partial_));
          partial_.clear();
        }
      }
      if (!hit) return;
      start = end + 1;
    }
  }
  // The last line when the input ended without a line end (a log cut mid-line).
  template <typename F>
  void Finish(F&& each) {
    if (!partial_.empty()) each(std::string_view(partial_));
    partial_.clear();
  }

 private:
  std::string partial_;
};

std::string Render(const Report& r, const Options& o) {
  return o.json ? RenderJson(r) : RenderHtml(r, o.follow ? o.every : 0);
}

// The station's SKYRELAY.INI, when given, as the judge of a console log's frames; exit
// status 1 with a message when it cannot be read or the station would not start with it.
bool LoadJudge(const Options& o, std::optional<Judge>& judge) {
  if (o.config.empty()) return true;
  // Read as the station reads it: a directory's SKYRELAY.INI, no FIFO or device, bounded.
  skyrelay::platform::FileResult file =
      skyrelay::platform::posix::ConfigSourceFor(o.config).ReadConfiguration();
  if (!file.contents) {
    std::fprintf(stderr, "skyrelay-report: cannot read %s: %s (%s)\n",
                 skyrelay::util::Escaped(o.config).c_str(),
                 skyrelay::util::Escaped(file.failure.message).c_str(),
                 skyrelay::util::Escaped(file.failure.detail).c_str());
    return false;
  }
  judge.emplace(*file.contents);
  if (judge->failure()) {
    std::fprintf(stderr, "skyrelay-report: %s: the station would not start: %s\n",
                 o.config.c_str(), skyrelay::util::Escaped(*judge->failure()).c_str());
    return false;
  }
  return true;
}

int Run(const Options& o) {
  std::optional<Judge> judge;
  if (!LoadJudge(o, judge)) return 1;
  AnyLogReader reader(judge ? &*judge : nullptr, o.date);
  LineSplitter splitter;
  auto add = [&](std::string_view line) { reader.AddLine(line); };

  std::FILE* in = stdin;
  std::unique_ptr<skyrelay::platform::posix::FollowedFile> followed;
  if (o.input != "-") {
    std::error_code ec;
    if (o.follow && std::filesystem::is_regular_file(o.input, ec)) {
      std::string failure;
      followed = skyrelay::platform::posix::FollowedFile::Open(o.input, failure);
      if (!followed) {
        std::fprintf(stderr, "skyrelay-report: %s\n", skyrelay::util::Escaped(failure).c_str());
        return 1;
      }
    } else {
      in = std::fopen(o.input.c_str(), "rb");
      if (!in) {
        std::fprintf(stderr, "skyrelay-report: cannot open %s: %s\n",
                     skyrelay::util::Escaped(o.input).c_str(), std::strerror(errno));
        return 1;
      }
    }
  }
  std::vector<char> buffer(kChunk);

  if (!o.follow) {
    buffer.resize(kBlock);
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
      splitter.Feed(buffer.data(), n, add);
    }
    splitter.Finish(add);
    reader.Flush();
    if (in != stdin) std::fclose(in);
    return WriteOut(o.output, Render(reader.Snapshot(), o)) ? 0 : 1;
  }

  // Following: one thread reads (a read from a pipe may wait for ever), the other rewrites
  // the page on time.
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread readThread([&] {
    if (followed) {
      // A file, followed through its rotations: read what is there, else wait a little.
      for (;;) {
        skyrelay::platform::posix::FollowedFile::Chunk chunk = followed->Read(kChunk);
        std::unique_lock<std::mutex> lock(mutex);
        if (chunk.restart) splitter.Finish(add);  // the old file's last line, cut or not
        if (!chunk.bytes.empty()) {
          splitter.Feed(chunk.bytes.data(), chunk.bytes.size(), add);
          continue;
        }
        if (ended.wait_for(lock, std::chrono::milliseconds(250), [&] { return done; })) return;
      }
    }
    for (;;) {
      // fgets hands over a line as soon as it is there (fread would wait for a full buffer
      // on a pipe). The buffer is filled with LF first, so the last NUL is the one fgets
      // wrote and NUL bytes in the line are kept.
      std::fill(buffer.begin(), buffer.end(), '\n');
      if (std::fgets(buffer.data(), static_cast<int>(buffer.size()), in) != nullptr) {
        size_t n = buffer.size() - 1;
        while (n > 0 && buffer[n] != '\0') --n;
        std::lock_guard<std::mutex> lock(mutex);
        splitter.Feed(buffer.data(), n, add);
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex);
      splitter.Finish(add);
      reader.Flush();
      done = true;
      ended.notify_all();
      return;
    }
  });
  bool ok = true;
  auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(o.every));
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    std::string page = Render(reader.Snapshot(), o);
    lock.unlock();
    ok = WriteOut(o.output, page) && ok;
    lock.lock();
    if (done) break;
    if (ended.wait_for(lock, period, [&] { return done; })) {
      page = Render(reader.Snapshot(), o);
      lock.unlock();
      ok = WriteOut(o.output, page) && ok;
      lock.lock();
      break;
    }
  }
  lock.unlock();
  readThread.join();
  if (in != stdin) std::fclose(in);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Every stderr line of the report is an error: "<3>" in front under the journal.
  skyrelay::platform::posix::PrefixStderrLines(skyrelay::platform::posix::kJournalError);
  int status = 0;
  std::optional<Options> options = ParseArgs(argc, argv, status);
  if (!options) return status;
  return Run(*options);
}
