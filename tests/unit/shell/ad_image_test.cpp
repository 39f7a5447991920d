// The ad-image picker: extensions and types, the record and its JSON, dialog answers, read
// failures, and the whole command through the gate with the dialog answered on the main thread.
#include "lib/ad_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/commands.h"
#include "lib/setup.h"
#include "plugins/dialog.h"
#include "shell/app_core.h"
#include "shell/app_test_support.h"
#include "shell/fake_backend.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

// Fixture giving each test a scratch directory named by process id, so two test processes running
// at once do not share one; TearDown removes it with everything written inside.
class AdImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // create_directories does not fail when the directory already exists, so a leftover directory
    // from an earlier run with the same process id is reused.
    dir_ = fs::temp_directory_path() / ("vostrel-ad-image-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes `content` in binary mode, so the high byte of "\x89PNG" and any newlines stay as given,
  // and returns the full path. The temporary stream is destroyed at the end of its statement, so
  // the file is closed before the path is used.
  std::string file(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

TEST_F(AdImageTest, NamesTypesAndContent) {
  // A case expects either a record (mime and base64 set) or a refusal (mime empty, error set); the
  // loop picks its branch on whether mime is empty.
  struct Case {
    std::string name, content;
    std::string mime, base64;  // mime empty: refused with `error`
    std::string error;
  };
  // Only the last extension counts, in any case ("Photo.PNG", "archive.tar.png"), and the content
  // is never inspected, so plain text named .png passes. An empty file gives empty base64. A bare
  // ".png", a trailing dot, an unlisted extension or no extension is refused.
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
    if (c.mime.empty()) {
      ASSERT_FALSE(image.ok());
      EXPECT_EQ(image.error(), c.error);
      continue;
    }
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image->name, c.name);
    EXPECT_EQ(image->mime, c.mime);
    EXPECT_EQ(image->base64, c.base64);
    // data_url joins the other two fields: "photo.jpg" holding "ab" gives
    // "data:image/jpeg;base64,YWI=".
    EXPECT_EQ(image->data_url, "data:" + c.mime + ";base64," + c.base64);
  }
}

// When the read itself fails, the system's message is kept with its error number. A directory with
// an accepted extension passes the type check and then fails at the read.
TEST_F(AdImageTest, ReadFailuresGiveTheSystemsText) {
  auto missing = lib::read_ad_image((dir_ / "gone.png").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  fs::create_directories(dir_ / "folder.png");
  auto folder = lib::read_ad_image((dir_ / "folder.png").string());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
  // The extension test comes first: a missing GIF is refused for its type.
  auto gif = lib::read_ad_image((dir_ / "gone.gif").string());
  ASSERT_FALSE(gif.ok());
  EXPECT_EQ(gif.error(), "unsupported_image_type");
}

// The four keys come out in a fixed order (name, mime, base64, dataUrl), and the quote inside the
// name is escaped.
TEST(AdImage, JsonKeepsItsKeyOrder) {
  lib::PickedAdImage image{"a\"b.png", "image/png", "YQ==", "data:image/png;base64,YQ=="};
  EXPECT_EQ(lib::picked_ad_image_json(image),
            R"({"name":"a\"b.png","mime":"image/png","base64":"YQ==",)"
            R"("dataUrl":"data:image/png;base64,YQ=="})");
}

// Absolute paths and file URLs whose host is empty or "localhost" are accepted, with
// percent-escapes decoded ("%20" becomes a space). Any other host, any other scheme and relative
// paths give "invalid_file_path".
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
  // The picker is passed in as a function. A cancelled dialog (nullopt) is a success with no
  // value, while the picker's own error text comes back unchanged.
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
  shell::AppHandle app;
  shell::Builder builder;
  builder.plugin(plugins::dialog_plugin());
  builder.invoke_handler(lib::dispatch_command);
  builder.setup([&](const shell::AppHandle& handle) {
    app = handle;
    return lib::setup_app(handle);
  });
  // One slot per call, empty until its answer arrives. Answers may come from another thread, so
  // each slot is written under `mutex`.
  std::vector<std::optional<shell::testing::Answer>> answers(2);
  std::mutex mutex;
  std::vector<shell::FileDialogOptions> shown;
  fake.while_running = [&](shell::testing::FakeBackend& f, shell::BackendHost& host) {
    // The calls go one at a time: each round waits for its dialog and its answer before the next
    // call is sent, so a round never sees another round's dialog.
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const auto call = shell::testing::page_call(shell::testing::service_origin(),
                                                  app.core().invoke_key(), "pick_ad_image", "{}");
      host.on_page_call(call.view(), [&, i](shell::testing::Answer a) {
        std::lock_guard lock(mutex);
        answers[i] = std::move(a);
      });
      // The dialog reaches the main thread; the test answers it as the user would.
      for (int round = 0; round < 400 && f.file_dialogs.empty(); ++round) {
        f.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // After at most 400 rounds of 5 ms (two seconds) spent draining the main thread, exactly one
      // dialog must be waiting.
      ASSERT_EQ(f.file_dialogs.size(), 1u);
      // The dialog is moved out before the list is cleared, so it can still be answered
      // afterwards.
      auto dialog = std::move(f.file_dialogs.front());
      f.file_dialogs.clear();
      shown.push_back(dialog.options);
      // The first round picks the fixture file and the second cancels the dialog.
      if (i == 0) {
        dialog.answer(std::vector<std::string>{chosen});
      } else {
        dialog.answer(std::nullopt);
      }
      for (int round = 0; round < 400; ++round) {
        f.drain();
        std::lock_guard lock(mutex);
        if (answers[i]) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    f.quit(0);
  };
  ASSERT_TRUE(builder.run(shell::testing::make_context(), forward_to(fake)).ok());
  ASSERT_EQ(shown.size(), 2u);
  // The dialog's settings: a French title, one filter listing the four accepted extensions, a
  // single file, and no directories.
  EXPECT_EQ(shown[0].title, "Choisir une image publicitaire");
  ASSERT_EQ(shown[0].filters.size(), 1u);
  EXPECT_EQ(shown[0].filters[0].name, "Images");
  EXPECT_EQ(shown[0].filters[0].extensions,
            (std::vector<std::string>{"png", "jpg", "jpeg", "webp"}));
  EXPECT_FALSE(shown[0].multiple);
  EXPECT_FALSE(shown[0].directory);
  ASSERT_TRUE(answers[0] && *answers[0]);
  EXPECT_TRUE((*answers[0])->resolved);
  // The chosen file yields its record, and the cancelled dialog resolves with JSON null.
  EXPECT_EQ((*answers[0])->json,
            R"({"name":"Ad.png","mime":"image/png","base64":"eHl6",)"
            R"("dataUrl":"data:image/png;base64,eHl6"})");
  ASSERT_TRUE(answers[1] && *answers[1]);
  EXPECT_EQ((*answers[1])->json, "null");
}

}  // namespace
}  // namespace vostrel
