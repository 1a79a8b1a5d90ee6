// The native end of the page bridge on a web view: injects the transport into the top frame,
// takes the page's messages (dropping any without the launch's token, or malformed), hands
// shell operations and named commands on, and drains the page queue into the page on the
// main thread once the page has connected.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "platform/shell/app_context.hpp"
#include "platform/shell/bridge_protocol.hpp"
#include "platform/shell/command_router.hpp"
#include "platform/shell/page_queue.hpp"

namespace ramifex::shell {

class PageBridge {
 public:
  PageBridge(const AppContext& context, std::shared_ptr<CommandRouter> router, PagePlatform platform);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;
  ~PageBridge();

  // The queue that replies and events go down; any thread may push to it.
  const std::shared_ptr<PageQueue>& queue() const { return queue_; }

  // The content manager the web view must be created with.
  WebKitUserContentManager* content_manager() const { return content_manager_; }

  // Binds the bridge to the view that shows the page (main thread).
  void attach(WebKitWebView* view);

  // The platform record that documents loaded from now on receive (main thread).
  void set_platform(const PagePlatform& platform);

  // The place ({drafts, commenting}) the page last mirrored, null before it has (main thread).
  const nlohmann::json& mirrored_place() const { return mirrored_place_; }

 private:
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_delivered(GObject* view, GAsyncResult* result, gpointer data);
  void handle(std::string_view text);
  void drain();

  const AppContext& context_;
  std::shared_ptr<CommandRouter> router_;
  std::shared_ptr<PageQueue> queue_;
  std::shared_ptr<bool> alive_;
  std::string token_;
  WebKitUserContentManager* content_manager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool connected_ = false;
  // Counts the page's connections: a delivery that a replaced document ran ends nothing.
  std::uint64_t connection_ = 0;
  nlohmann::json mirrored_place_;
};

}  // namespace ramifex::shell
