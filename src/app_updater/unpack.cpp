#include "app_updater/unpack.h"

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

#include "app_updater/archive_library.h"
#include "shell/process.h"
#include "web/utf8.h"

namespace vostrel::app_updater {

Fd::~Fd() { reset(); }

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string printable(std::string_view name) {
  std::string out;
  auto escape = [&](unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0f];
  };
  for (std::size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7f || byte == '\\') {
        escape(byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    const auto decoded = web::decode_utf8(name.substr(i));
    if (!decoded || (decoded->value >= 0x80 && decoded->value <= 0x9f)) {
      for (std::size_t end = i + (decoded ? decoded->length : 1); i < end; ++i) {
        escape(static_cast<unsigned char>(name[i]));
      }
      continue;
    }
    out.append(name.substr(i, decoded->length));
    i += decoded->length;
  }
  return out;
}

namespace {

using Components = std::vector<std::string>;

constexpr int kMaxLinkHops = 40;
// The permission bits an entry keeps: no set-id or sticky bit, and no write for group or others,
// so that nobody but the owner can change what the application's users run.
constexpr mode_t kPermissionBits = 0755;
// Every this many folders on the way down, the walk keeps a descriptor.
constexpr std::size_t kHeldEvery = 16;

std::string os_error(int number) { return shell::os_error_text(number); }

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

  // The folder at `parts` (real folders only, as `resolve` answers them). The folders of the last
  // path opened stay held (one descriptor every kHeldEvery levels, and the last): the next open
  // starts from the deepest held folder on its way, so an entry costs its depth below the
  // previous one, not its whole depth.
  Result<Fd> open_folder(const Components& parts) const {
    std::size_t common = 0;
    while (common < held_parts_.size() && common < parts.size() &&
           held_parts_[common] == parts[common]) {
      ++common;
    }
    while (!held_.empty() && held_.back().first > common) held_.pop_back();
    const std::size_t start = held_.empty() ? 0 : held_.back().first;
    held_parts_.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(start));
    Fd current(::fcntl(held_.empty() ? root_.get() : held_.back().second.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) return err(os_error(errno));
    for (std::size_t depth = start; depth < parts.size(); ++depth) {
      Fd next(::openat(current.get(), parts[depth].c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.valid()) return err(os_error(errno));
      current = std::move(next);
      held_parts_.push_back(parts[depth]);
      if ((depth + 1) % kHeldEvery == 0) hold(depth + 1, current);
    }
    // Only the last folder is held off the kHeldEvery levels.
    std::erase_if(held_, [&](const auto& held) {
      return held.first % kHeldEvery != 0 && held.first != parts.size();
    });
    if (!parts.empty() && (held_.empty() || held_.back().first != parts.size())) {
      hold(parts.size(), current);
    }
    return current;
  }

  // Forgets the held folders: called whenever a folder is removed, since a name held as a folder
  // may then come back as a link.
  void forget_held() const {
    held_.clear();
    held_parts_.clear();
  }

  // How many leading components of `path` name held folders: real folders, which a walk can take
  // as they are.
  std::size_t held_prefix(const Components& path) const {
    std::size_t common = 0;
    while (common < held_parts_.size() && common < path.size() &&
           held_parts_[common] == path[common]) {
      ++common;
    }
    return common;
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
    // The walk starts below the held folders that lead the way: each is a real folder, which is
    // all the walk would find there.
    Components whole = std::move(from);
    const std::size_t trusted = whole.size();
    whole.insert(whole.end(), path.begin(), path.end());
    std::size_t skip = held_prefix(whole);
    if (skip < trusted) skip = trusted;
    if (skip > trusted && std::find(whole.begin() + static_cast<std::ptrdiff_t>(trusted),
                                    whole.begin() + static_cast<std::ptrdiff_t>(skip),
                                    "..") != whole.begin() + static_cast<std::ptrdiff_t>(skip)) {
      skip = trusted;
    }
    std::deque<std::string> queue(whole.begin() + static_cast<std::ptrdiff_t>(skip), whole.end());
    Components& stack = out.parts;
    whole.resize(skip);
    stack = std::move(whole);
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
  void hold(std::size_t depth, const Fd& folder) const {
    Fd copy(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
    if (copy.valid()) held_.emplace_back(depth, std::move(copy));
  }

  Fd root_;
  // Descriptors of folders on `held_parts_`, by depth, shallowest first.
  mutable std::vector<std::pair<std::size_t, Fd>> held_;
  mutable Components held_parts_;
};

struct ArchiveCloser {
  const ArchiveLibrary* library;
  void operator()(struct archive* a) const { library->read_free(a); }
};
using ArchiveReader = std::unique_ptr<struct archive, ArchiveCloser>;

std::string reader_text(const ArchiveLibrary& library, struct archive* reader) {
  const char* text = library.error_string(reader);
  return text != nullptr ? std::string(text) : std::string("the update archive is damaged");
}


std::string outside_text(std::string_view entry) {
  return "the entry `" + printable(entry) + "` would be unpacked outside the extraction folder";
}

std::string entry_text(std::string_view entry, const std::string& what) {
  return "failed to unpack the entry `" + printable(entry) + "`: " + what;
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

// An entry's permission bits as unpacked: the archive's, without set-id, sticky and the write
// bits of group and others; for everyone, a folder or an executable file 0755 and any other file
// 0644, so that every user can run what is installed.
mode_t unpacked_mode(mode_t written, bool folder, UnpackModes modes) {
  const mode_t kept = written & kPermissionBits;
  if (modes == UnpackModes::kAsWritten) return kept;
  return folder || (kept & 0111) != 0 ? 0755 : 0644;
}

class Unpacker {
 public:
  Unpacker(const ArchiveLibrary& library, struct archive* reader, Tree& tree, UnpackModes modes)
      : library_(library), reader_(reader), tree_(tree), modes_(modes) {}

  Result<void> entry(struct archive_entry* item) {
    const char* raw = library_.entry_pathname(item);
    if (raw == nullptr) {
      return err("an entry's path cannot be read: " + reader_text(library_, reader_));
    }
    const std::string name(raw);
    auto inner = inner_path(name);
    if (!inner) return err(outside_text(name));
    const mode_t type = library_.entry_filetype(item);
    const char* hardlink = library_.entry_hardlink(item);
    const mode_t mode =
        unpacked_mode(library_.entry_perm(item), type == AE_IFDIR && hardlink == nullptr, modes_);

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
        return symbolic_link(name, item, parent->get(), leaf);
      default:
        return err(entry_text(name, "entries of this kind are not unpacked"));
    }
  }

  // The folders' own modes, once everything is in them.
  Result<void> finish(mode_t default_mode) {
    // Deepest first, so a folder without write permission closes after its contents.
    std::stable_sort(folders_.begin(), folders_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [path, mode] : folders_) {
      auto folder = tree_.open_folder(path);
      if (!folder.ok() || ::fchmod(folder->get(), mode) != 0) {
        return err(entry_text(joined(path), folder.ok() ? os_error(errno) : folder.error()));
      }
    }
    if (::fchmod(tree_.root(), top_mode_.value_or(unpacked_mode(default_mode, true, modes_))) != 0) {
      return err(os_error(errno));
    }
    return {};
  }

 private:
  // An earlier entry of the same name gives way, as tar does; a folder stays for a folder.
  Result<void> clear_place(int parent, const std::string& leaf, bool for_folder) {
    struct stat info {};
    if (::fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? Result<void>{} : Result<void>{err(os_error(errno))};
    }
    if (S_ISDIR(info.st_mode)) {
      if (for_folder) return {};
      tree_.forget_held();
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
      const int r = library_.read_data_block(reader_, &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r != ARCHIVE_OK) return err(entry_text(name, reader_text(library_, reader_)));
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
    if (library_.entry_size_is_set(item) &&
        ::ftruncate(file.get(), library_.entry_size(item)) != 0) {
      return err(entry_text(name, os_error(errno)));
    }
    if (::fchmod(file.get(), mode) != 0) return err(entry_text(name, os_error(errno)));
    if (library_.entry_mtime_is_set(item)) {
      const struct timespec times[2] = {
          {0, UTIME_OMIT}, {library_.entry_mtime(item), library_.entry_mtime_nsec(item)}};
      (void)::futimens(file.get(), times);
    }
    return {};
  }

  // The link as the entry describes it, whatever its target: the walk of every later entry
  // follows links only inside the tree, so nothing is ever written through one that leads out.
  Result<void> symbolic_link(const std::string& name, struct archive_entry* item, int parent,
                             const std::string& leaf) {
    const char* target = library_.entry_symlink(item);
    if (target == nullptr) return err(entry_text(name, "the link's target cannot be read"));
    if (::symlinkat(target, parent, leaf.c_str()) != 0) {
      return err(entry_text(name, os_error(errno)));
    }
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

  const ArchiveLibrary& library_;
  struct archive* reader_;
  Tree& tree_;
  std::vector<std::pair<Components, mode_t>> folders_;
  std::optional<mode_t> top_mode_;
  UnpackModes modes_;
};

}  // namespace

Result<void> unpack_update_archive(std::span<const std::uint8_t> archive,
                                   const std::filesystem::path& into, mode_t default_mode,
                                   UnpackModes modes) {
  Fd root(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root.valid()) return err(os_error(errno));
  Tree tree(std::move(root));

  auto loaded = archive_library();
  if (!loaded.ok()) return err(loaded.error());
  const ArchiveLibrary& library = **loaded;
  ArchiveReader reader(library.read_new(), ArchiveCloser{&library});
  if (!reader) return err(os_error(ENOMEM));
  library.read_support_filter_gzip(reader.get());
  library.read_support_format_tar(reader.get());
  if (library.read_open_memory(reader.get(), archive.data(), archive.size()) != ARCHIVE_OK) {
    return err(reader_text(library, reader.get()));
  }
  Unpacker unpacker(library, reader.get(), tree, modes);
  bool first = true;
  while (true) {
    struct archive_entry* item = nullptr;
    const int r = library.read_next_header(reader.get(), &item);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return err(reader_text(library, reader.get()));
    if (first && library.filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) {
      return err("the update archive is not a gzip stream");
    }
    first = false;
    auto done = unpacker.entry(item);
    if (!done.ok()) return done;
  }
  if (first && library.filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) {
    return err("the update archive is not a gzip stream");
  }
  return unpacker.finish(default_mode);
}

Result<Fd> open_inside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root.valid()) return err(os_error(errno));
  Tree tree(std::move(root));
  auto walk = tree.resolve({}, split_path(path.string()), false);
  if (walk.walk == Tree::Walk::kOutside) return err(std::string("it leads outside the folder"));
  if (walk.walk == Tree::Walk::kFailed) return err(walk.failure);
  if (walk.parts.empty()) return err(os_error(EISDIR));
  const std::string leaf = walk.parts.back();
  walk.parts.pop_back();
  auto parent = tree.open_folder(walk.parts);
  if (!parent.ok()) return err(parent.error());
  // The type first, so that nothing but a regular file is ever opened.
  struct stat info {};
  if (::fstatat(parent->get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return err(os_error(errno));
  }
  if (!S_ISREG(info.st_mode)) return err(std::string("it is not a regular file"));
  Fd file(::openat(parent->get(), leaf.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return err(os_error(errno));
  return file;
}

}  // namespace vostrel::app_updater
