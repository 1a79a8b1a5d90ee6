#include "platform/updater/https_get.hpp"

#include <curl/curl.h>

#include <memory>

#include <fmt/format.h>

namespace ramifex::updater {

namespace {

constexpr std::string_view kStatusFailed = "Download request failed with status: {}";
constexpr std::string_view kTransferFailed = "Couldn't reach the update server: {}";

struct Transfer {
  const GetOptions& options;
  const rt::CancelToken& stop;
  const std::function<std::expected<void, std::string>(std::string_view)>& sink;
  CURL* easy = nullptr;
  std::uint64_t received = 0;
  std::optional<std::string> failure{};  // set by a callback that stopped the transfer
};

long response_status(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // The body of an error status is never kept: the status alone is the answer.
  const long status = response_status(transfer.easy);
  if (status < 200 || status >= 300) return length;
  transfer.received += length;
  if (transfer.received > transfer.options.max_bytes) {
    transfer.failure = std::string(transfer.options.too_large);
    return CURL_WRITEFUNC_ERROR;
  }
  if (auto taken = transfer.sink(std::string_view(data, length)); !taken) {
    transfer.failure = std::move(taken.error());
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.stop.cancelled()) return 0;
  transfer.failure = std::string(kCancelled);
  return 1;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::expected<void, std::string> https_get(const std::string& url, const GetOptions& options,
                                           const rt::CancelToken& stop,
                                           const std::function<std::expected<void, std::string>(std::string_view)>& sink) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(fmt::format(fmt::runtime(kTransferFailed), "no transfer handle"));
  Transfer transfer{options, stop, sink, easy.get()};
  const std::string accept = "Accept: " + options.accept;
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, accept.c_str()));

  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.ca_file) curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file->c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "Ramifex updater");
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_limit.count()));
  if (options.total_limit) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_limit->count()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(handle);
  if (transfer.failure) return std::unexpected(std::move(*transfer.failure));
  if (code != CURLE_OK) return std::unexpected(fmt::format(fmt::runtime(kTransferFailed), curl_easy_strerror(code)));
  if (const long status = response_status(handle); status < 200 || status >= 300) {
    return std::unexpected(fmt::format(fmt::runtime(kStatusFailed), status));
  }
  return {};
}

}  // namespace ramifex::updater
