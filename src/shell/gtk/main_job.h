// Jobs for the main thread, posted from any thread.
#pragma once

#include <functional>

namespace vostrel::shell::gtk {

// Runs `job` on the main thread, from GLib's default main context. Any thread; needs no
// backend, so a job posted by a late answer still runs (or is freed) once the backend is gone.
void post_job(std::function<void()> job);

}  // namespace vostrel::shell::gtk
