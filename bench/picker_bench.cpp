// One picked image, as the application answers it, timed by thread and measured for memory:
//
//     picker_bench [MiB] [folder]     (512 MiB in $TMPDIR by default)
//
// The job's thread reads the file and writes the answer; the answering thread turns it into
// the page channel's value; the main thread takes the value's bytes as the engine does when it
// sends the reply. The peak is the process's resident high-water mark above what it held
// before the file was read (the file itself is written by a child process, so that its buffer
// does not count).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "lib/ad_image.h"
#include "shell/gtk/page_reply.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Writes `size` bytes of a repeating pattern in a child process.
bool write_file(const std::string& path, std::size_t size) {
  const pid_t child = fork();
  if (child == 0) {
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t left = size; left > 0;) {
      const std::size_t n = left < block.size() ? left : block.size();
      out.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
    _exit(out ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 512;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 2 ? argv[2] : (tmp != nullptr ? tmp : "/tmp");
  const std::string path = folder + "/picker-bench-" + std::to_string(getpid()) + ".png";
  const std::size_t size = mib << 20;
  if (!write_file(path, size)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  const long before = resident_kib();

  double read_ms = 0, wrap_ms = 0;
  GVariant* value = nullptr;
  bool ok = false;
  // The blocking job, then the answering task: both off the main thread.
  std::thread([&] {
    auto start = Clock::now();
    auto image = vostrel::lib::read_ad_image(path);
    read_ms = ms_since(start);
    if (!image.ok()) {
      std::fprintf(stderr, "%s\n", image.error().c_str());
      return;
    }
    start = Clock::now();
    value = vostrel::shell::gtk::page_reply_variant(
        vostrel::context::PageReply{true, std::move(image.value().json)});
    wrap_ms = ms_since(start);
    ok = true;
  }).join();
  std::remove(path.c_str());
  if (!ok) return 1;

  // The main thread: the value's bytes, as the engine takes them to send the reply.
  auto start = Clock::now();
  const void* data = g_variant_get_data(value);
  const gsize bytes = g_variant_get_size(value);
  const double main_ms = ms_since(start);
  const long peak = peak_kib() - before;
  const bool whole = data != nullptr && bytes > 2 * size;
  g_variant_unref(value);

  const double file_kib = static_cast<double>(size) / 1024.0;
  std::printf("file            %zu MiB\n", mib);
  std::printf("answer          %.2f x the file\n", static_cast<double>(bytes) / size);
  std::printf("job thread      %.0f ms (read and encode)\n", read_ms);
  std::printf("answering       %.0f ms (channel value)\n", wrap_ms);
  std::printf("main thread     %.3f ms\n", main_ms);
  std::printf("peak above start %.2f x the file (%ld MiB)\n", peak / file_kib, peak / 1024);
  return whole ? 0 : 1;
}
