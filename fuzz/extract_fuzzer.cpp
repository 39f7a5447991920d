// Archive extraction on arbitrary archives: a flag byte, then a tar archive that is gzipped here
// (flag 0) or a gzip stream taken as it is (any other flag). Each archive is unpacked into a
// fresh folder deep inside a sentinel tree; after every run the tree must hold exactly what it
// held before outside that folder (the same entries, the sentinel files unchanged and not linked
// elsewhere), and nothing inside it may be set-user-id, set-group-id or sticky.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "app_updater/swap.h"

namespace {

namespace fs = std::filesystem;
using vostrel::fuzz::check;

constexpr std::string_view kSentinelText = "sentinel\n";

struct Tree {
  fs::path base;                  // the sentinel tree's root
  fs::path into;                  // the extraction folder, base/a/b/c/into
  std::set<std::string> outside;  // every entry of the tree outside `into`, relative to base
  std::vector<fs::path> sentinels;
};

void write_sentinel(const fs::path& path) {
  std::ofstream(path, std::ios::binary) << kSentinelText;
}

Tree& tree() {
  static Tree* made = [] {
    std::string pattern = (fs::temp_directory_path() / "vostrel-fuzz-extract-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "the sentinel tree is made");
    auto* t = new Tree;
    t->base = pattern;
    t->into = t->base / "a" / "b" / "c" / "into";
    fs::create_directories(t->into);
    t->sentinels = {t->base / "a" / "sentinel", t->base / "a" / "b" / "c" / "sentinel"};
    for (const auto& s : t->sentinels) write_sentinel(s);
    t->outside = {"a", "a/b", "a/b/c", "a/b/c/into", "a/sentinel", "a/b/c/sentinel"};
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(tree().base, ignored);
    });
    return t;
  }();
  return *made;
}

// Makes every folder under `dir` (not through links) readable and writable again, so that the
// scan and the removal can walk it; collects the entries' relative paths and modes.
void open_up(const fs::path& dir, std::vector<std::pair<fs::path, mode_t>>& entries) {
  ::chmod(dir.c_str(), 0700);
  DIR* listing = ::opendir(dir.c_str());
  check(listing != nullptr, "the extraction folder opens", dir.string());
  std::vector<fs::path> children;
  while (dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    children.push_back(dir / entry->d_name);
  }
  ::closedir(listing);
  for (const auto& child : children) {
    struct stat info {};
    if (::lstat(child.c_str(), &info) != 0) continue;
    entries.emplace_back(child, info.st_mode);
    if (S_ISDIR(info.st_mode)) open_up(child, entries);
  }
}

void collect_outside(const fs::path& dir, const Tree& t, std::set<std::string>& found) {
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const fs::path path = it->path();
    found.insert(fs::relative(path, t.base).string());
    if (path == t.into) continue;
    if (it->is_directory() && !it->is_symlink()) collect_outside(path, t, found);
  }
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::uint8_t> gzip(std::string_view bytes) {
  z_stream stream{};
  check(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK,
        "zlib starts");
  std::vector<std::uint8_t> out(deflateBound(&stream, bytes.size()) + 32);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  check(deflate(&stream, Z_FINISH) == Z_STREAM_END, "zlib finishes");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Tree& t = tree();
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::uint8_t> archive =
      data[0] == 0 ? gzip(rest) : std::vector<std::uint8_t>(rest.begin(), rest.end());

  (void)vostrel::app_updater::unpack_update_archive(archive, t.into, 0755);

  std::set<std::string> found;
  collect_outside(t.base, t, found);
  for (const auto& name : found) {
    check(t.outside.count(name) != 0, "nothing is written outside the extraction folder", name);
  }
  check(found == t.outside, "the sentinel tree keeps its entries");
  for (const auto& sentinel : t.sentinels) {
    struct stat info {};
    check(::lstat(sentinel.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1,
          "a sentinel stays a file of its own", sentinel.string());
    check(read_file(sentinel) == kSentinelText, "a sentinel keeps its text", sentinel.string());
  }

  std::vector<std::pair<fs::path, mode_t>> entries;
  open_up(t.into, entries);
  for (const auto& [path, mode] : entries) {
    check((mode & (S_ISUID | S_ISGID | S_ISVTX)) == 0, "no special permission bits", path.string());
  }
  std::error_code error;
  fs::remove_all(t.into, error);
  check(!error, "the extraction folder is removed", error.message());
  fs::create_directory(t.into);
  return 0;
}
