#include "app_updater/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/process.h"

namespace vostrel::app_updater {
namespace {

using Components = std::vector<std::string>;

constexpr int kMaxLinkHops = 40;
constexpr mode_t kPermissionBits = 0777;

std::string os_error(int number) { return shell::os_error_text(number); }

// A file descriptor closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// The components of a path text, "." and empty ones left out.
Components split_path(std::string_view path) {
  Components parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

std::string joined(const Components& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += '/';
    text += part;
  }
  return text.empty() ? "." : text;
}

// The unpacked tree, reached only from the extraction folder's descriptor and never through a
// link: every folder is opened one component at a time without following links.
class Tree {
 public:
  explicit Tree(Fd root) : root_(std::move(root)) {}

  int root() const { return root_.get(); }

  // The folder at `parts` (real folders only, as `resolve` answers them).
  Result<Fd> open_folder(const Components& parts) const {
    Fd current(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) return err(os_error(errno));
    for (const auto& part : parts) {
      Fd next(
          ::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.valid()) return err(os_error(errno));
      current = std::move(next);
    }
    return current;
  }

  enum class Walk { kInside, kOutside, kFailed };
  struct Resolved {
    Walk walk = Walk::kInside;
    Components parts;
    std::string failure;
  };

  // Walks `path` from the folder `from`: ".." goes one up and never above the root, links that
  // earlier entries made are followed (their targets read from the tree, absolute ones lead out).
  // With `create`, missing folders on the way are made (0777 less the file-creation mask);
  // without, a missing name is taken as written, as nothing can redirect it yet.
  Resolved resolve(Components from, const Components& path, bool create) const {
    Resolved out;
    std::deque<std::string> queue(path.begin(), path.end());
    Components& stack = out.parts;
    stack = std::move(from);
    int hops = 0;
    // From this depth on the walk is only lexical: below a missing name (or a file) nothing
    // exists yet that a link could redirect; the last pass over the links sees what came later.
    std::optional<std::size_t> lexical_from;
    while (!queue.empty()) {
      std::string part = std::move(queue.front());
      queue.pop_front();
      if (part == "..") {
        if (stack.empty()) return {Walk::kOutside, {}, {}};
        stack.pop_back();
        if (lexical_from && stack.size() <= *lexical_from) lexical_from.reset();
        continue;
      }
      if (lexical_from) {
        stack.push_back(std::move(part));
        continue;
      }
      auto folder = open_folder(stack);
      if (!folder.ok()) return {Walk::kFailed, {}, folder.error()};
      struct stat info {};
      if (::fstatat(folder->get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return {Walk::kFailed, {}, os_error(errno)};
        if (create && ::mkdirat(folder->get(), part.c_str(), 0777) != 0) {
          return {Walk::kFailed, {}, os_error(errno)};
        }
        if (!create) lexical_from = stack.size();
        stack.push_back(std::move(part));
        continue;
      }
      if (S_ISLNK(info.st_mode)) {
        if (++hops > kMaxLinkHops) return {Walk::kFailed, {}, os_error(ELOOP)};
        auto target = read_link(folder->get(), part);
        if (!target.ok()) return {Walk::kFailed, {}, target.error()};
        if (target->starts_with('/')) return {Walk::kOutside, {}, {}};
        Components more = split_path(*target);
        queue.insert(queue.begin(), more.begin(), more.end());
        continue;
      }
      if (!S_ISDIR(info.st_mode)) {
        if (create) return {Walk::kFailed, {}, os_error(ENOTDIR)};
        lexical_from = stack.size();
      }
      stack.push_back(std::move(part));
    }
    return out;
  }

  static Result<std::string> read_link(int folder, const std::string& name) {
    std::string target(256, '\0');
    while (true) {
      const ssize_t size = ::readlinkat(folder, name.c_str(), target.data(), target.size());
      if (size < 0) return err(os_error(errno));
      if (static_cast<std::size_t>(size) < target.size()) {
        target.resize(static_cast<std::size_t>(size));
        return target;
      }
      target.resize(target.size() * 2);
    }
  }

 private:
  Fd root_;
};

struct ArchiveCloser {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<struct archive, ArchiveCloser>;

std::string reader_text(struct archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr ? std::string(text) : std::string("the update archive is damaged");
}

std::string outside_text(std::string_view entry) {
  return "the entry `" + std::string(entry) + "` would be unpacked outside the extraction folder";
}

std::string entry_text(std::string_view entry, const std::string& what) {
  return "failed to unpack the entry `" + std::string(entry) + "`: " + what;
}

// One entry's path below the top-level folder: its components without the first; nothing
// (an outside path) when it is absolute or holds "..".
std::optional<Components> inner_path(std::string_view path) {
  if (path.starts_with('/')) return std::nullopt;
  Components parts = split_path(path);
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return std::nullopt;
  if (!parts.empty()) parts.erase(parts.begin());
  return parts;
}

struct LinkMade {
  std::string entry;
  Components folder;
  std::string target;
};

class Unpacker {
 public:
  Unpacker(struct archive* reader, Tree& tree) : reader_(reader), tree_(tree) {}

  Result<void> entry(struct archive_entry* item) {
    const char* raw = archive_entry_pathname(item);
    if (raw == nullptr) return err("an entry's path cannot be read: " + reader_text(reader_));
    const std::string name(raw);
    auto inner = inner_path(name);
    if (!inner) return err(outside_text(name));
    const mode_t type = archive_entry_filetype(item);
    const mode_t mode = archive_entry_perm(item) & kPermissionBits;
    const char* hardlink = archive_entry_hardlink(item);

    if (inner->empty()) {
      if (hardlink != nullptr || type != AE_IFDIR) {
        return err(entry_text(name, "only a folder can stand for the top-level folder"));
      }
      top_mode_ = mode;
      return {};
    }
    const std::string leaf = inner->back();
    inner->pop_back();
    auto folder = tree_.resolve({}, *inner, true);
    if (folder.walk == Tree::Walk::kOutside) return err(outside_text(name));
    if (folder.walk == Tree::Walk::kFailed) return err(entry_text(name, folder.failure));
    auto parent = tree_.open_folder(folder.parts);
    if (!parent.ok()) return err(entry_text(name, parent.error()));

    Result<void> cleared = clear_place(parent->get(), leaf, type == AE_IFDIR && !hardlink);
    if (!cleared.ok()) return err(entry_text(name, cleared.error()));

    if (hardlink != nullptr) return hard_link(name, hardlink, parent->get(), leaf);
    switch (type) {
      case AE_IFDIR: {
        if (::mkdirat(parent->get(), leaf.c_str(), 0700) != 0 && errno != EEXIST) {
          return err(entry_text(name, os_error(errno)));
        }
        Components path = folder.parts;
        path.push_back(leaf);
        folders_.push_back({std::move(path), mode});
        return {};
      }
      case AE_IFREG:
        return regular_file(name, item, parent->get(), leaf, mode);
      case AE_IFLNK:
        return symbolic_link(name, item, folder.parts, parent->get(), leaf);
      default:
        return err(entry_text(name, "entries of this kind are not unpacked"));
    }
  }

  // The links once more, now that every entry is there: a link made early may lead out through
  // one made later.
  Result<void> finish(mode_t default_mode) {
    for (const auto& link : links_) {
      auto walk = tree_.resolve(link.folder, split_path(link.target), false);
      if (walk.walk == Tree::Walk::kOutside) return err(outside_text(link.entry));
      if (walk.walk == Tree::Walk::kFailed) return err(entry_text(link.entry, walk.failure));
    }
    // Deepest first, so a folder without write permission closes after its contents.
    std::stable_sort(folders_.begin(), folders_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [path, mode] : folders_) {
      auto folder = tree_.open_folder(path);
      if (!folder.ok() || ::fchmod(folder->get(), mode) != 0) {
        return err(entry_text(joined(path), folder.ok() ? os_error(errno) : folder.error()));
      }
    }
    if (::fchmod(tree_.root(), top_mode_.value_or(default_mode & kPermissionBits)) != 0) {
      return err(os_error(errno));
    }
    return {};
  }

 private:
  // An earlier entry of the same name gives way, as tar does; a folder stays for a folder.
  static Result<void> clear_place(int parent, const std::string& leaf, bool for_folder) {
    struct stat info {};
    if (::fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? Result<void>{} : Result<void>{err(os_error(errno))};
    }
    if (S_ISDIR(info.st_mode)) {
      if (for_folder) return {};
      if (::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR) != 0) return err(os_error(errno));
      return {};
    }
    if (::unlinkat(parent, leaf.c_str(), 0) != 0) return err(os_error(errno));
    return {};
  }

  Result<void> regular_file(const std::string& name, struct archive_entry* item, int parent,
                            const std::string& leaf, mode_t mode) {
    Fd file(
        ::openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) return err(entry_text(name, os_error(errno)));
    while (true) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int r = archive_read_data_block(reader_, &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r != ARCHIVE_OK) return err(entry_text(name, reader_text(reader_)));
      const char* bytes = static_cast<const char*>(block);
      while (size > 0) {
        const ssize_t written = ::pwrite(file.get(), bytes, size, offset);
        if (written < 0) {
          if (errno == EINTR) continue;
          return err(entry_text(name, os_error(errno)));
        }
        bytes += written;
        size -= static_cast<size_t>(written);
        offset += written;
      }
    }
    // A sparse file may end in a hole.
    if (archive_entry_size_is_set(item) && ::ftruncate(file.get(), archive_entry_size(item)) != 0) {
      return err(entry_text(name, os_error(errno)));
    }
    if (::fchmod(file.get(), mode) != 0) return err(entry_text(name, os_error(errno)));
    if (archive_entry_mtime_is_set(item)) {
      const struct timespec times[2] = {
          {0, UTIME_OMIT}, {archive_entry_mtime(item), archive_entry_mtime_nsec(item)}};
      (void)::futimens(file.get(), times);
    }
    return {};
  }

  Result<void> symbolic_link(const std::string& name, struct archive_entry* item,
                             const Components& folder, int parent, const std::string& leaf) {
    const char* target = archive_entry_symlink(item);
    if (target == nullptr) return err(entry_text(name, "the link's target cannot be read"));
    if (target[0] == '/') return err(outside_text(name));
    auto walk = tree_.resolve(folder, split_path(target), false);
    if (walk.walk == Tree::Walk::kOutside) return err(outside_text(name));
    if (walk.walk == Tree::Walk::kFailed) return err(entry_text(name, walk.failure));
    if (::symlinkat(target, parent, leaf.c_str()) != 0) {
      return err(entry_text(name, os_error(errno)));
    }
    links_.push_back({name, folder, target});
    return {};
  }

  Result<void> hard_link(const std::string& name, const char* target, int parent,
                         const std::string& leaf) {
    auto inner = inner_path(target);
    if (!inner || inner->empty()) return err(outside_text(name));
    const std::string target_leaf = inner->back();
    inner->pop_back();
    auto folder = tree_.resolve({}, *inner, false);
    if (folder.walk == Tree::Walk::kOutside) return err(outside_text(name));
    if (folder.walk == Tree::Walk::kFailed) return err(entry_text(name, folder.failure));
    auto source = tree_.open_folder(folder.parts);
    if (!source.ok()) return err(entry_text(name, source.error()));
    if (::linkat(source->get(), target_leaf.c_str(), parent, leaf.c_str(), 0) != 0) {
      return err(entry_text(name, os_error(errno)));
    }
    return {};
  }

  struct archive* reader_;
  Tree& tree_;
  std::vector<std::pair<Components, mode_t>> folders_;
  std::vector<LinkMade> links_;
  std::optional<mode_t> top_mode_;
};

}  // namespace

Result<void> unpack_update_archive(std::span<const std::uint8_t> archive,
                                   const std::filesystem::path& into, mode_t default_mode) {
  Fd root(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root.valid()) return err(os_error(errno));
  Tree tree(std::move(root));

  ArchiveReader reader(archive_read_new());
  if (!reader) return err(os_error(ENOMEM));
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), archive.data(), archive.size()) != ARCHIVE_OK) {
    return err(reader_text(reader.get()));
  }
  Unpacker unpacker(reader.get(), tree);
  bool first = true;
  while (true) {
    struct archive_entry* item = nullptr;
    const int r = archive_read_next_header(reader.get(), &item);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return err(reader_text(reader.get()));
    if (first && archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) {
      return err("the update archive is not a gzip stream");
    }
    first = false;
    auto done = unpacker.entry(item);
    if (!done.ok()) return done;
  }
  if (first && archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) {
    return err("the update archive is not a gzip stream");
  }
  return unpacker.finish(default_mode);
}

}  // namespace vostrel::app_updater
