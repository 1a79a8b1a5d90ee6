/*
 * Carries messages between the page's script world and the native side. An incoming message passes
 * from `on_message` to `handle`, which gives it to a shell operation or the router along with a
 * reply bound to the queue. The queue wakes `drain` through the main loop, and `drain` runs the
 * waiting items as scripts in the view. `on_delivered` then ends that delivery and drains again.
 * Nothing goes out until a view is attached and its page has connected.
 */
#include "platform/shell/page_bridge.hpp"

#include "platform/shell/bridge_protocol.hpp"
#include "platform/shell/content_policy.hpp"
#include "platform/shell/main_loop.hpp"
#include "platform/shell/page_operations.hpp"

namespace ramifex::shell {

PageBridge::PageBridge(const AppContext& context, std::shared_ptr<CommandRouter> router, PagePlatform platform)
    : context_(context), router_(std::move(router)), alive_(std::make_shared<bool>(true)),
      token_(new_bridge_token()) {
  // The queue may outlive the bridge in a command's reply; its drain checks that the bridge
  // is still there.
  queue_ = std::make_shared<PageQueue>([this, alive = std::weak_ptr<bool>(alive_)] {
    // Whether the bridge still exists is tested when the work runs, not when it is posted, as it
    // may be destroyed in between.
    post_to_main_loop([this, alive] {
      if (alive.lock()) drain();
    });
  });
  content_manager_ = webkit_user_content_manager_new();
  std::string world(kBridgeWorld);
  // Needs the token and the content manager, both set by now.
  set_platform(platform);
  std::string signal = "script-message-received::" + std::string(kBridgeHandler);
  // Connected before the handler is registered, so no message can arrive unheard.
  g_signal_connect(content_manager_, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_in_world(content_manager_,
                                                                       std::string(kBridgeHandler).c_str(),
                                                                       world.c_str());
}

PageBridge::~PageBridge() {
  // The view may keep the content manager alive after the bridge, and its signals would then reach
  // a destroyed object.
  g_signal_handlers_disconnect_by_data(content_manager_, this);
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    // Otherwise GObject would later write null into the freed `view_` member.
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
  g_object_unref(content_manager_);
}

void PageBridge::set_platform(const PagePlatform& platform) {
  std::string world(kBridgeWorld);
  std::string allowed = page_address("*");
  const char* allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new_for_world(bridge_script(token_, platform).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow_list, nullptr);
  // Clears the script with the former platform record, so a new document gets exactly one
  // transport.
  webkit_user_content_manager_remove_all_scripts(content_manager_);
  webkit_user_content_manager_add_script(content_manager_, script);
  webkit_user_script_unref(script);
}

void PageBridge::attach(WebKitWebView* view) {
  view_ = view;
  // Sets `view_` to null when the view is destroyed, which `handle` and `drain` test for.
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void PageBridge::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  static_cast<PageBridge*>(self)->handle(text);
  g_free(text);
}

void PageBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document has no transport until its page connects again.
  if (event == WEBKIT_LOAD_STARTED) static_cast<PageBridge*>(self)->connected_ = false;
}

void PageBridge::handle(std::string_view text) {
  auto message = parse_page_message(text, token_);
  if (!message) return;  // not ours, or malformed: dropped without a trace of its content
  if (std::holds_alternative<PageConnected>(*message)) {
    connected_ = true;
    // Raised before the queue is released, so a late completion from the former document no longer
    // matches.
    ++connection_;
    queue_->delivered();  // whatever the previous document was running is gone with it
    drain();
    return;
  }
  auto& call = std::get<PageCall>(*message);
  auto reply = std::make_shared<Reply>(queue_, call.id);
  if (is_page_operation(call.cmd)) {
    GtkWidget* top = view_ ? gtk_widget_get_toplevel(GTK_WIDGET(view_)) : nullptr;
    // For a widget outside any window GTK returns the topmost ancestor, which need not be a
    // window; the dialog then has no parent.
    GtkWindow* window = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    run_page_operation(call.cmd, call.args,
                       {.granted = context_.page_operations, .window = window, .mirrored_place = &mirrored_place_},
                       std::move(reply));
    return;
  }
  // Copied because `call.cmd` is moved into the request, while a refusal still has to name it.
  std::string name = call.cmd;
  if (!router_->dispatch(
          {std::move(call.cmd), std::move(call.args), std::string(context_.window.label), reply, call.bytes})) {
    reply->reject(command_not_found_text(name));
  }
}

namespace {

struct Delivery {
  std::weak_ptr<bool> alive;
  PageBridge* bridge;
  std::uint64_t connection;
};

}  // namespace

void PageBridge::drain() {
  // Items stay queued meanwhile; the page's connection message drains them.
  if (!connected_ || !view_) return;
  auto items = queue_->take_delivery();
  if (items.empty()) return;
  // The view runs its scripts in the order given; the delivery has ended when the last has run.
  auto scripts = delivery_scripts(items);
  const std::string world(kBridgeWorld);
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // With three scripts only the third carries the callback, so the delivery ends once.
    const bool last = i + 1 == scripts.size();
    webkit_web_view_evaluate_javascript(view_, scripts[i].c_str(), static_cast<gssize>(scripts[i].size()), world.c_str(),
                                        nullptr, nullptr, last ? on_delivered : nullptr,
                                        last ? new Delivery{alive_, this, connection_} : nullptr);
  }
}

void PageBridge::on_delivered(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  // A failed script still ends the delivery; otherwise the queue would stay blocked.
  if (error) g_error_free(error);
  // `alive` comes first because `bridge` may dangle. A delivery begun on connection 1 that
  // finishes after the page reconnected as 2 is ignored.
  if (!delivery->alive.lock() || delivery->connection != delivery->bridge->connection_) return;
  delivery->bridge->queue_->delivered();
  delivery->bridge->drain();
}

}  // namespace ramifex::shell
