#include "shell/opener.h"

namespace vostrel::shell {

Result<void> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  // A session of its own: the handler may outlive us. Not awaited by the caller; the exit status
  // is collected in the background.
  auto started = start_process({.program = program,
                                .arguments = std::move(argv),
                                .search_path = true,
                                .null_streams = true,
                                .new_session = true});
  if (!started.ok()) return err(started.error());
  reap_in_background(*started);
  return {};
}

Result<void> open_with_system(std::string_view url) {
  return spawn_detached("xdg-open", {std::string(url)});
}

}  // namespace vostrel::shell
