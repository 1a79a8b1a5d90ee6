#include "platform/shell/page_scheme.hpp"

#include <memory>
#include <string_view>

#include "platform/shell/content_policy.hpp"

namespace ramifex::shell {
namespace {

constexpr std::string_view kPageHost = "app";

struct SchemeState {
  const AssetTable* assets;
  std::string policy;
};

void finish(WebKitURISchemeRequest* request, int status, std::string body, std::string_view media_type,
            const std::string& policy) {
  auto* owned = new std::string(std::move(body));
  auto size = owned->size();
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); },
                                             owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  std::string type(media_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The headers replace the response's own, so they carry the media type too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_set_content_type(headers, type.c_str(), nullptr);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* state = static_cast<const SchemeState*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
  std::optional<Asset> asset;
  if (parsed && g_uri_get_host(parsed) && kPageHost == g_uri_get_host(parsed)) {
    asset = read_asset(*state->assets, g_uri_get_path(parsed));
  }
  if (parsed) g_uri_unref(parsed);
  if (!asset) {
    finish(request, 404, {}, "text/plain", state->policy);
    return;
  }
  finish(request, 200, std::move(asset->bytes), asset->media_type, state->policy);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const AssetTable& assets) {
  auto* state = new SchemeState{&assets, content_security_policy(assets.script_hashes)};
  webkit_web_context_register_uri_scheme(context, kPageScheme, on_request, state,
                                         [](gpointer p) { delete static_cast<SchemeState*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace ramifex::shell
