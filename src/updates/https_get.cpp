/*
 * Runs one blocking GET through libcurl and gives back the final HTTP status or an error text.
 * https_get keeps a Transfer on its own stack, and libcurl calls on_body with the pieces of the
 * body while the request runs. on_body hands the pieces of a 2xx answer to the caller's sink,
 * counts and drops those of other answers, and leaves in the Transfer why it stopped. https_get
 * reads those notes afterwards, because libcurl reports the same write error for both kinds of
 * stop.
 */
#include "updates/https_get.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "updates/limits.h"

namespace updates {
namespace {

struct Transfer {
    CURL* curl;
    const BodySink* sink;
    // Set when the sink refused a piece; https_get then returns this text whatever code libcurl
    // gives.
    std::optional<std::string> sink_error;
    std::size_t error_body_bytes = 0;
    bool error_body_cut = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    const std::size_t length = size * count;
    if (status < 200 || status > 299) {
        transfer.error_body_bytes += length;
        // With the limit of 65536 bytes and pieces of 16384, four pieces are taken and the fifth,
        // which makes 81920, stops the transfer.
        if (transfer.error_body_bytes <= kMaxErrorBodyBytes) return length;
        transfer.error_body_cut = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // libcurl gives -1 when the server named no length; the sink gets 0 for it.
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const std::span piece(reinterpret_cast<const std::uint8_t*>(data), length);
    if (auto taken = (*transfer.sink)(piece, announced > 0 ? static_cast<std::uint64_t>(announced) : 0); !taken) {
        transfer.sink_error = taken.error();
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

// Adds the operator's CA file to the system's trust store instead of replacing it.
CURLcode add_extra_ca(CURL* /*curl*/, void* ssl_context, void* ca_file) {
    // The store still belongs to the SSL_CTX, so it is not freed here.
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
    return X509_STORE_load_file(store, static_cast<const char*>(ca_file)) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// Uses the largest unit that divides the duration evenly: 600000 ms gives "10 minutes", 90000 ms
// "90 seconds" and 1500 ms "1500 ms".
std::string duration_text(std::chrono::milliseconds duration) {
    const auto count = duration.count();
    const auto plural = [](long long n, std::string_view unit) {
        return fmt::format("{} {}{}", n, unit, n == 1 ? "" : "s");
    };
    if (count % 60'000 == 0) return plural(count / 60'000, "minute");
    if (count % 1000 == 0) return plural(count / 1000, "second");
    return fmt::format("{} ms", count);
}

}  // namespace

std::expected<long, std::string> https_get(const HttpsRequest& request, const Transport& transport,
                                           const BodySink& sink) {
    // libcurl's global set-up comes before the first handle; call_once makes concurrent first
    // callers wait until it is done.
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::unexpected("the HTTP library could not start");
    // libcurl does not copy this list, so it has to live until the request is over.
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        request.accept.empty() ? nullptr : curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()),
        curl_slist_free_all);
    Transfer transfer{curl.get(), &sink, std::nullopt};
    char error_buffer[CURL_ERROR_SIZE] = {};

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, transport.user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(transport.connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
    // Together these two end a transfer that stays below one byte per second for the whole stall
    // time. This time is in seconds, while the two time-outs above are in milliseconds.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(transport.stall_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    if (transport.extra_ca_file) {
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, transport.extra_ca_file->c_str());
    }

    const auto started = std::chrono::steady_clock::now();
    const CURLcode result = curl_easy_perform(handle);
    // Looked at before the result code, since a refused piece would otherwise show up as a plain
    // write error without the sink's text.
    if (transfer.sink_error) return std::unexpected(*transfer.sink_error);
    // libcurl has one code for connect, stall and total time-outs, so the clock tells them apart.
    // With a total of 10 minutes, a stall that ends the request after 45 seconds keeps libcurl's
    // own text.
    const bool past_deadline =
        request.total_timeout.count() > 0 && std::chrono::steady_clock::now() - started >= request.total_timeout;
    const auto library_text = [&] {
        return std::unexpected(error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(result));
    };
    switch (result) {
        case CURLE_OK:
            break;
        // Only a failure's status counts, so its body was cut short on purpose.
        case CURLE_WRITE_ERROR:
            if (transfer.error_body_cut) break;
            return library_text();
        // The first address is checked before the request, so only a redirect gets here.
        case CURLE_UNSUPPORTED_PROTOCOL:
            return std::unexpected("refused a redirect to an address that is not HTTPS");
        case CURLE_OPERATION_TIMEDOUT:
            if (past_deadline)
                return std::unexpected(fmt::format("the server did not finish its answer within {}",
                                                   duration_text(request.total_timeout)));
            return library_text();
        case CURLE_SSL_CACERT_BADFILE:
            if (transport.extra_ca_file)
                return std::unexpected(fmt::format("cannot read the CA file {}", *transport.extra_ca_file));
            return library_text();
        default:
            return library_text();
    }
    // After redirects this is the status of the last answer. A 404 is returned like a 200, so the
    // caller has to check it.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace updates
