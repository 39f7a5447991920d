/*
 * Restarts the running program: it reads its own argument list and executable path from
 * /proc/self, then starts a new copy through start_process with this process's streams and
 * session, without waiting for it.
 */
#include "shell/restart.h"

#include <fstream>
#include <iterator>

#include "shell/process.h"

namespace vostrel::shell {

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  // The whole file is read at once; its arguments are separated by NUL bytes and each one ends
  // with one.
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  // For example, "app\0-v\0" gives "app" and "-v": the last NUL moves start past the end, so no
  // empty argument is added. If the file cannot be read, the result is empty.
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

Result<std::filesystem::path> own_program() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return err(os_error_text(error.value()));
  return program;
}

Result<void> start_program(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments) {
  // The same standard streams and session: the new program takes this one's place.
  auto started = start_process({.program = program.string(),
                                .arguments = arguments,
                                .search_path = false,
                                .null_streams = false,
                                .new_session = false});
  // Only the error text is passed on; on success the child's pid is discarded.
  if (!started.ok()) return err(started.error());
  return {};
}

}  // namespace vostrel::shell
