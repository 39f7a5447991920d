#include "shell/gtk/main_job.h"

#include <utility>

#include <glib.h>

#include "shell/gtk/guarded.h"

namespace vostrel::shell::gtk {
namespace {

// A job for the main thread, with its owner, travelling through g_idle_add_full.
struct MainJob {
  std::function<void()> job;
};

gboolean run_main_job(gpointer data) {
  guarded([&] { static_cast<MainJob*>(data)->job(); });
  return G_SOURCE_REMOVE;
}

void delete_main_job(gpointer data) { delete static_cast<MainJob*>(data); }

}  // namespace

void post_job(std::function<void()> job) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_main_job, new MainJob{std::move(job)}, delete_main_job);
}

}  // namespace vostrel::shell::gtk
