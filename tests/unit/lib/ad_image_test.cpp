// The ad-image picker: extensions and types, the record and its JSON, dialog answers, read
// failures, and the whole command through the gate with the dialog answered on the main thread.
#include "lib/ad_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <future>
#include <nlohmann/json.hpp>

#include "lib/commands.h"
#include "lib/setup.h"
#include "plugins/dialog.h"
#include "shell/app_core.h"
#include "shell/app_test_support.h"
#include "shell/fake_app.h"
#include "shell/fake_backend.h"
#include "web/base64.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

class AdImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name carries only the process id, so the tests of one run reuse the same path
    // one after another; TearDown removing the whole tree between them keeps one test's files out
    // of the next.
    dir_ = fs::temp_directory_path() / ("vostrel-ad-image-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes the content in binary mode, so no byte is translated, and replaces any earlier file of
  // that name. The temporary stream is flushed and closed at the end of the statement, so the file
  // is complete before its path is returned.
  std::string file(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

// The type comes from the last extension alone, whatever its letter case. For example,
// "archive.tar.png" is read as PNG although its bytes are plain text, so the content is not
// inspected. A name that is only an extension, ends in a dot, has no dot, or has an extension
// outside png, jpg, jpeg and webp is refused.
TEST_F(AdImageTest, NamesTypesAndContent) {
  struct Case {
    std::string name, content;
    std::string mime, base64;  // mime empty: refused with `error`
    std::string error;
  };
  const std::vector<Case> cases = {
      {"Photo.PNG", "\x89PNG", "image/png", "iVBORw==", ""},
      {"photo.jpg", "ab", "image/jpeg", "YWI=", ""},
      {"photo.JPEG", "abc", "image/jpeg", "YWJj", ""},
      {"photo.webp", "a", "image/webp", "YQ==", ""},
      {"archive.tar.png", "not an image at all", "image/png", "bm90IGFuIGltYWdlIGF0IGFsbA==", ""},
      {"empty.png", "", "image/png", "", ""},
      {".png", "x", "", "", "unsupported_image_type"},
      {"photo.", "x", "", "", "unsupported_image_type"},
      {"photo.gif", "x", "", "", "unsupported_image_type"},
      {"photo", "x", "", "", "unsupported_image_type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = lib::read_ad_image(file(c.name, c.content));
    // An empty mime marks a refused name: there is no record to check, so the loop moves on once
    // the error text matches.
    if (c.mime.empty()) {
      ASSERT_FALSE(image.ok());
      EXPECT_EQ(image.error(), c.error);
      continue;
    }
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image->name, c.name);
    EXPECT_EQ(image->mime, c.mime);
    // base64 and data_url are called as methods while json is a stored text. The empty file gives
    // an empty base64 and a data URL ending in "base64,".
    EXPECT_EQ(image->base64(), c.base64);
    EXPECT_EQ(image->data_url(), "data:" + c.mime + ";base64," + c.base64);
    // Comparing parsed objects checks the four keys and their values but not their order; the
    // order is checked in JsonKeepsItsKeyOrder.
    const auto json = nlohmann::json::parse(image->json);
    EXPECT_EQ(json, (nlohmann::json{{"name", c.name},
                                    {"mime", c.mime},
                                    {"base64", c.base64},
                                    {"dataUrl", "data:" + c.mime + ";base64," + c.base64}}));
  }
}

// Every length modulo three, and every byte value, through the in-place encoding of a file read
// into its own answer, against the record made from the same bytes in memory.
TEST_F(AdImageTest, FileEncodedInPlaceMatchesBytesEncoded) {
  // all holds each byte value from 0 to 255 once. Repeating it and then cutting it to size gives
  // content with zero and high bytes in the middle.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Sizes 0 to 5 hit each length modulo three twice, so every padding case of base64 appears:
  // none, one '=' and two '='. 255, 256 and 257 sit around one full round of byte values, and
  // 70000 gives a large file.
  for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 255u, 256u, 257u, 70000u}) {
    SCOPED_TRACE(size);
    std::string content;
    while (content.size() < size) content += all;
    content.resize(size);
    // Every size reuses the same name, so each write replaces the previous file.
    auto read = lib::read_ad_image(file("x.webp", content));
    ASSERT_TRUE(read.ok()) << read.error();
    // The record read from disk must match the one built in memory by picked_ad_image, down to its
    // JSON text. Its base64 must also match the library's own encoder.
    EXPECT_EQ(read->json, lib::picked_ad_image("x.webp", "image/webp", content).json);
    EXPECT_EQ(read->base64(), web::base64_encode(std::string_view(content)));
  }
}

// Reading errors come back as the system's message followed by its errno in "(os error N)"; 2 and
// 21 are ENOENT and EISDIR on Linux.
TEST_F(AdImageTest, ReadFailuresGiveTheSystemsText) {
  auto missing = lib::read_ad_image((dir_ / "gone.png").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // A directory with an image extension passes the name check and only fails when it is opened as
  // a file.
  fs::create_directories(dir_ / "folder.png");
  auto folder = lib::read_ad_image((dir_ / "folder.png").string());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
  // What is not a regular file is refused without being read: a FIFO (whose read would wait for
  // a writer for ever) and devices (an endless one would fill the memory).
  ASSERT_EQ(::mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
  // Both links have accepted extensions, so only the file-type check can refuse them; that check
  // must look at the link's target, a device.
  fs::create_symlink("/dev/null", dir_ / "null.jpg");
  fs::create_symlink("/dev/zero", dir_ / "zero.webp");
  // For the pipe, a descriptor is held open on it so that any read would wait instead of seeing
  // end of file at once. Opening it read-write and non-blocking keeps this open call itself from
  // waiting.
  for (const char* name : {"pipe.png", "null.jpg", "zero.webp"}) {
    SCOPED_TRACE(name);
    // A writer that never writes nor closes: a read of the FIFO would not end by itself.
    const int writer = std::string(name) == "pipe.png"
                           ? ::open((dir_ / name).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)
                           : -1;
    // The read runs on its own thread so the test can give up after ten seconds instead of
    // hanging.
    auto reading = std::async(std::launch::async,
                              [path = (dir_ / name).string()] { return lib::read_ad_image(path); });
    const bool ended = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (writer >= 0) ::close(writer);  // lets a read that waited end, so the thread can be joined
    // The assertion comes only after the writer is closed. A failing ASSERT returns at once, and
    // the future from std::async blocks in its destructor until its thread ends.
    ASSERT_TRUE(ended) << "the read waited for the FIFO";
    auto refused = reading.get();
    ASSERT_FALSE(refused.ok());
    // The pipe and both devices get the same invalid-argument error (errno 22).
    EXPECT_EQ(refused.error(), "Invalid argument (os error 22)");
  }
  // The extension test comes first: a missing GIF is refused for its type.
  auto gif = lib::read_ad_image((dir_ / "gone.gif").string());
  ASSERT_FALSE(gif.ok());
  EXPECT_EQ(gif.error(), "unsupported_image_type");
}

TEST(AdImage, JsonKeepsItsKeyOrder) {
  // The quote in the name checks that the name is escaped as a JSON string.
  const lib::PickedAdImage image = lib::picked_ad_image("a\"b.png", "image/png", "a");
  // A text comparison, so the key order name, mime, base64, dataUrl is fixed, as is the escaping
  // of the quote as \".
  EXPECT_EQ(image.json,
            R"({"name":"a\"b.png","mime":"image/png","base64":"YQ==",)"
            R"("dataUrl":"data:image/png;base64,YQ=="})");
}

// Plain absolute paths pass unchanged. file URLs are percent-decoded, so "%20" becomes a space,
// and are accepted only with an empty or localhost host. Another host, another scheme or a
// relative path gives invalid_file_path.
TEST(AdImage, DialogAnswers) {
  struct Case {
    const char* answer;
    std::optional<std::string> path;  // nothing: invalid_file_path
  };
  const std::vector<Case> cases = {
      {"/home/u/a b.png", "/home/u/a b.png"},
      {"file:///home/u/a%20b.png", "/home/u/a b.png"},
      {"file://localhost/tmp/x.png", "/tmp/x.png"},
      {"file://server/share/x.png", std::nullopt},
      {"https://example.com/x.png", std::nullopt},
      {"relative.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto path = lib::path_from_answer(c.answer);
    if (c.path) {
      ASSERT_TRUE(path.ok()) << path.error();
      EXPECT_EQ(path.value(), *c.path);
    } else {
      ASSERT_FALSE(path.ok());
      EXPECT_EQ(path.error(), "invalid_file_path");
    }
  }
  // The picker's result is passed through. A cancel, an empty optional, is a success with no
  // value; a picker error comes back with its text unchanged.
  auto cancelled = lib::pick_ad_image_blocking(
      lib::FilePicker([] { return Result<std::optional<std::string>>(std::nullopt); }));
  ASSERT_TRUE(cancelled.ok());
  EXPECT_FALSE(cancelled->has_value());
  auto failed = lib::pick_ad_image_blocking(
      lib::FilePicker([] { return Result<std::optional<std::string>>(err("no dialog")); }));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no dialog");
}

// The command as a page calls it: the dialog with its settings on the main thread, then the
// file's record, or null on cancel.
TEST_F(AdImageTest, ThroughTheGateWithTheDialogOnTheMainThread) {
  const std::string chosen = file("Ad.png", "xyz");
  shell::testing::FakeBackend fake;
  shell::testing::FakeApp application(fake);
  application.builder.plugin(plugins::dialog_plugin());
  application.builder.invoke_handler(lib::dispatch_command);
  application.setup(lib::setup_app);
  const shell::AppHandle& app = application.app;
  // Call 0 is answered with a file and call 1 with a cancel. Each answer is written into its slot
  // by the callback under the mutex, and read back under it.
  std::vector<std::optional<shell::testing::Answer>> answers(2);
  std::mutex mutex;
  std::vector<shell::FileDialogOptions> shown;
  // The calls go out one at a time, each only after the previous one's dialog was answered and its
  // reply came. So the single dialog found is always the one for call i.
  fake.while_running = [&](shell::testing::FakeBackend& f, shell::BackendHost& host) {
    for (std::size_t i = 0; i < answers.size(); ++i) {
      // The call is built as the service's page would send it, with the running app's invoke key,
      // which the gate checks.
      const auto call = shell::testing::page_call(shell::testing::service_origin(),
                                                  app.core().invoke_key(), "pick_ad_image", "{}");
      host.on_page_call(call.view(), [&, i](shell::testing::Answer a) {
        std::lock_guard lock(mutex);
        answers[i] = std::move(a);
      });
      // The dialog reaches the main thread; the test answers it as the user would.
      for (int round = 0; round < 400 && f.file_dialogs.empty(); ++round) {
        // drain runs the work queued for the main thread, where the dialog is opened. 400 rounds
        // of 5 ms allow about two seconds.
        f.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_EQ(f.file_dialogs.size(), 1u);
      auto dialog = std::move(f.file_dialogs.front());
      f.file_dialogs.clear();
      // The options are kept to check the title, filter and flags once run has returned.
      shown.push_back(dialog.options);
      if (i == 0) {
        // A one-element list stands for the user choosing that file; std::nullopt stands for a
        // cancel.
        dialog.answer(std::vector<std::string>{chosen});
      } else {
        dialog.answer(std::nullopt);
      }
      // The reply may still pass through the main thread, so draining continues until slot i is
      // filled.
      for (int round = 0; round < 400; ++round) {
        f.drain();
        std::lock_guard lock(mutex);
        if (answers[i]) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    // quit ends run with code 0, after which the recorded dialogs and answers are checked.
    f.quit(0);
  };
  ASSERT_TRUE(application.run().ok());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Choisir une image publicitaire");
  ASSERT_EQ(shown[0].filters.size(), 1u);
  EXPECT_EQ(shown[0].filters[0].name, "Images");
  EXPECT_EQ(shown[0].filters[0].extensions,
            (std::vector<std::string>{"png", "jpg", "jpeg", "webp"}));
  EXPECT_FALSE(shown[0].multiple);
  EXPECT_FALSE(shown[0].directory);
  // The outer optional shows that a reply came, and the inner test that it carries a result.
  ASSERT_TRUE(answers[0] && *answers[0]);
  EXPECT_TRUE((*answers[0])->resolved);
  // The same record as read_ad_image gives: "xyz" encodes to "eHl6".
  EXPECT_EQ((*answers[0])->json,
            R"({"name":"Ad.png","mime":"image/png","base64":"eHl6",)"
            R"("dataUrl":"data:image/png;base64,eHl6"})");
  ASSERT_TRUE(answers[1] && *answers[1]);
  // A cancel resolves with JSON null rather than an error.
  EXPECT_EQ((*answers[1])->json, "null");
}

// Open dialogs hold no worker: with a picker open for every worker thread, another
// asynchronous command is answered while they all stay open; then each picker still answers.
TEST(AdImage, OpenPickersLeaveTheWorkersFree) {
  shell::testing::FakeBackend fake;
  shell::testing::FakeApp application(fake);
  application.builder.plugin(plugins::dialog_plugin());
  application.builder.invoke_handler(lib::dispatch_command);
  application.setup(lib::setup_app);
  const shell::AppHandle& app = application.app;
  std::mutex mutex;
  std::vector<std::optional<shell::testing::Answer>> pickers;
  std::optional<shell::testing::Answer> other;
  std::size_t dialogs_open = 0;
  bool other_while_open = false;
  fake.while_running = [&](shell::testing::FakeBackend& f, shell::BackendHost& host) {
    // There is one picker per worker thread: if an open dialog held a worker, none would be left
    // for the next command.
    const unsigned workers = app.runtime().worker_count();
    pickers.resize(workers);
    auto call = [&](const char* command, const char* args, auto record) {
      const auto text = shell::testing::page_call(shell::testing::service_origin(),
                                                  app.core().invoke_key(), command, args);
      host.on_page_call(text.view(), record);
    };
    for (unsigned i = 0; i < workers; ++i) {
      call("pick_ad_image", "{}", [&, i](shell::testing::Answer a) {
        std::lock_guard lock(mutex);
        pickers[i] = std::move(a);
      });
    }
    // Up to 2000 rounds of 5 ms, about ten seconds, for every picker's dialog to reach the main
    // thread.
    for (int round = 0; round < 2000 && f.file_dialogs.size() < workers; ++round) {
      f.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Kept to show later that one dialog per worker was open at once.
    dialogs_open = f.file_dialogs.size();
    // Nothing shown, so nothing to wait for but a worker to run the command.
    call("show_native_notification", R"({"title":"","body":""})",
         [&](shell::testing::Answer a) {
           std::lock_guard lock(mutex);
           other = std::move(a);
         });
    for (int round = 0; round < 1000; ++round) {
      f.drain();
      std::lock_guard lock(mutex);
      if (other) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The other command counts as answered during the dialogs only if none of them was answered or
    // removed in the meantime.
    other_while_open = other.has_value() && f.file_dialogs.size() == dialogs_open;
    // Cancelling every dialog lets each picker resolve, so the wait below can end once every slot
    // is filled.
    for (auto& dialog : f.file_dialogs) dialog.answer(std::nullopt);
    f.file_dialogs.clear();
    for (int round = 0; round < 2000; ++round) {
      f.drain();
      std::lock_guard lock(mutex);
      if (other && std::all_of(pickers.begin(), pickers.end(),
                               [](const auto& p) { return p.has_value(); })) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    f.quit(0);
  };
  ASSERT_TRUE(application.run().ok());
  EXPECT_EQ(dialogs_open, pickers.size());
  EXPECT_TRUE(other_while_open) << "the other command waited for the dialogs";
  ASSERT_TRUE(other && *other);
  // The notification with an empty title and body shows nothing and still resolves with null.
  EXPECT_TRUE((*other)->resolved);
  EXPECT_EQ((*other)->json, "null");
  for (const auto& picker : pickers) {
    ASSERT_TRUE(picker && *picker);
    EXPECT_EQ((*picker)->json, "null");
  }
}

}  // namespace
}  // namespace vostrel
