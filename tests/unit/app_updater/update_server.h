// The update server of the updater's tests: update_server.py on loopback, over HTTPS with a
// certificate authority made for the run, its answers scripted per request target and every
// request it received on record.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vostrel::app_updater::testing {

class UpdateServer {
 public:
  // Starts the server with a certificate for `names` (openssl's subjectAltName form); with
  // `plain`, a server of plain HTTP.
  explicit UpdateServer(const std::string& names = "DNS:localhost", bool plain = false)
      : plain_(plain) {
    // The tests' requests go to loopback only, never through a proxy named by the environment.
    ::setenv("no_proxy", "*", 1);
    ::setenv("NO_PROXY", "*", 1);
    dir_ =
        std::filesystem::temp_directory_path() /
        ("vostrel-update-server-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const std::string dir = dir_.string();
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[1]);
      ::close(from_child[0]);
      ::execl(VOSTREL_PYTHON, VOSTREL_PYTHON, VOSTREL_UPDATE_SERVER, "--dir", dir.c_str(),
              "--names", names.c_str(), plain ? "--plain" : static_cast<char*>(nullptr),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    stdin_ = to_child[1];
    std::string line;
    char c = 0;
    while (::read(from_child[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(from_child[0]);
    auto ready = nlohmann::json::parse(line, nullptr, false);
    if (!ready.is_object()) {
      std::fprintf(stderr, "the update server did not start: %s\n", line.c_str());
      std::abort();
    }
    port_ = ready["port"].get<int>();
    ca_ = ready["ca"].get<std::string>();
  }
  ~UpdateServer() {
    ::close(stdin_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& ca_file() const { return ca_; }
  std::string origin(const std::string& host = "localhost") const {
    return (plain_ ? "http://" : "https://") + host + ":" + std::to_string(port_);
  }

  // The answers from now on: request target → answer, or a list used in turn. Forgets the
  // requests received so far.
  void answer(const nlohmann::json& routes) {
    std::filesystem::remove(dir_ / "requests.jsonl");
    const auto next = dir_ / "routes.json.next";
    std::ofstream(next) << routes.dump();
    std::filesystem::rename(next, dir_ / "routes.json");
  }

  // The requests received since the last answer(): method, target and headers (lower case).
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_ / "requests.jsonl");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }

  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& request : requests()) out.push_back(request["target"].get<std::string>());
    return out;
  }

  // Waits until at least `count` requests have come in.
  bool wait_requests(std::size_t count, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (requests().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return requests().size() >= count;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  bool plain_ = false;
  std::filesystem::path dir_;
  std::filesystem::path ca_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

// A loopback port that nothing listens on (bound, then released).
inline int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace vostrel::app_updater::testing
