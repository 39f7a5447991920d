/*
 * Runs the extension's own script under the channel's source URI and writes any exception it
 * raises to standard error. evaluate relies on report_exception after each evaluation and gives
 * nothing back whenever one was pending.
 */
#include "shell/gtk/web_extension/script_errors.h"

#include <cstdio>
#include <string>

#include "shell/gtk/page_channel.h"

namespace vostrel::shell::gtk::extension {

GObjectPtr<JSCValue> evaluate(JSCContext* context, std::string_view script) {
  GObjectPtr<JSCValue> value(jsc_context_evaluate_with_source_uri(
      context, script.data(), static_cast<gssize>(script.size()), channel::kScriptUri, 1));
  if (report_exception(context, "evaluating the internal object")) return nullptr;
  return value;
}

bool report_exception(JSCContext* context, std::string_view doing) {
  JSCException* exception = jsc_context_get_exception(context);
  if (exception == nullptr) return false;
  // jsc_exception_report may give no text, hence the placeholder below.
  GCharPtr report(jsc_exception_report(exception));
  std::fprintf(stderr, "vostrel web extension: an exception while %.*s: %s\n",
               static_cast<int>(doing.size()), doing.data(),
               report != nullptr ? report.get() : "(no report)");
  // Cleared so a later check on this context does not report the same exception again.
  jsc_context_clear_exception(context);
  return true;
}

}  // namespace vostrel::shell::gtk::extension
