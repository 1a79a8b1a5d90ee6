/*
 * Answers requests for two custom URI schemes from memory. The page handler looks the path up in
 * the asset table, the picture handler decodes the document out of the address itself, and both
 * end in `finish`, which builds the WebKit response. A 404 takes the same way, so it carries the
 * content policy too.
 */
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
            std::string_view policy) {
  // The body moves to the heap and the GBytes takes it over without a copy. The string is deleted
  // when the last reference to the bytes goes, which may be after this function has returned.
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
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(policy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The response takes ownership of the headers, so they are not freed here, unlike the response
  // and the stream below.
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
  // A missing host is tested for first, since comparing a null pointer with a string_view is
  // undefined. Other hosts end in the 404.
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

void on_picture_request(WebKitURISchemeRequest* request, gpointer) {
  auto document = picture_document(webkit_uri_scheme_request_get_uri(request));
  if (!document) return finish(request, 404, {}, "text/plain", picture_content_security_policy());
  finish(request, 200, std::move(*document), "text/html; charset=utf-8", picture_content_security_policy());
}

int base64url_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> picture_document(std::string_view uri) {
  if (!uri.starts_with(kPicturePrefix)) return std::nullopt;
  std::string_view encoded = uri.substr(kPicturePrefix.size());
  // Four characters carry three bytes; two or three left over carry one or two. A single one holds
  // 6 bits, too few for a byte.
  if (encoded.size() % 4 == 1) return std::nullopt;
  std::string bytes;
  bytes.reserve(encoded.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (char c : encoded) {
    int value = base64url_value(c);
    if (value < 0) return std::nullopt;
    // "TWFu" has the values 19, 22, 5, 46: after `W` 12 bits are held, the upper 8 leave as 77
    // (`M`) and 4 stay; `F` then completes `a`, and `u` completes `n`. Bits already written stay
    // above the rest until the mask drops them.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  // An address with nothing after the prefix gives an empty document, not a failure.
  return bytes;
}

void register_picture_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kPictureScheme, on_picture_request, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), kPictureScheme);
}

void register_page_scheme(WebKitWebContext* context, const AssetTable& assets) {
  auto* state = new SchemeState{&assets, content_security_policy(assets.script_hashes)};
  // The context owns `state` from here on and deletes it through the callback.
  webkit_web_context_register_uri_scheme(context, kPageScheme, on_request, state,
                                         [](gpointer p) { delete static_cast<SchemeState*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace ramifex::shell
