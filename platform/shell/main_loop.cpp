/*
 * Hands a callable to the default main context as a one-shot idle source, which owns the heap copy
 * and frees it through `destroy`.
 */
#include "platform/shell/main_loop.hpp"

#include <glib.h>

namespace ramifex::shell {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main_loop(std::function<void()> work) {
  GSource* source = g_idle_source_new();
  // An idle source would otherwise run at idle priority, behind pending events and redraws.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once, new std::function<void()>(std::move(work)), destroy);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace ramifex::shell
