// The libcurl client. Everything libcurl is confined here: nothing else
// includes it. The library is loaded when the first request is made, not
// linked: libcurl and what it pulls in (TLS, HTTP/2, IDN, LDAP...) are some
// thirty shared objects, whose loading at every start would cost each run
// of the program more time than a daily update of a directory takes,
// although only the web download ever needs them.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cctype>
#include <mutex>
#include <string>

#include "download/http_client.h"

namespace download {

namespace {

struct Transfer {
  std::string body;
  std::string retryAfter;
  size_t cap = 0;
  bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t.body.size() + n > t.cap) {
    // Returning less than given makes libcurl stop with CURLE_WRITE_ERROR.
    t.tooLarge = true;
    return 0;
  }
  t.body.append(data, n);
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string line(data, n);
  // A new status line starts the headers of the next answer (a redirect's
  // Retry-After is not the final answer's).
  if (line.rfind("HTTP/", 0) == 0) t.retryAfter.clear();
  static const char kName[] = "retry-after:";
  if (line.size() > sizeof kName - 1) {
    bool match = true;
    for (size_t i = 0; i + 1 < sizeof kName && match; ++i)
      match = std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
    if (match) {
      std::string v = line.substr(sizeof kName - 1);
      size_t b = v.find_first_not_of(" \t");
      size_t e = v.find_last_not_of(" \t\r\n");
      t.retryAfter = b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
    }
  }
  return n;
}

// The functions of libcurl this client calls, found in the library once
// for the program run.
struct CurlApi {
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  std::string failure;  // why the library is not usable; empty when it is
};

template <typename F>
bool Find(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(::dlsym(lib, name));
  return f != nullptr;
}

const CurlApi& Curl() {
  static CurlApi api;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = nullptr;
    for (const char* name : {"libcurl.so.4", "libcurl.so"}) {
      lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (lib) break;
    }
    if (!lib) {
      const char* why = ::dlerror();
      api.failure = std::string("libcurl cannot be loaded (") + (why ? why : "libcurl.so.4") + ")";
      return;
    }
    if (!Find(lib, "curl_global_init", api.global_init) || !Find(lib, "curl_easy_init", api.easy_init) ||
        !Find(lib, "curl_easy_setopt", api.easy_setopt) || !Find(lib, "curl_easy_perform", api.easy_perform) ||
        !Find(lib, "curl_easy_getinfo", api.easy_getinfo) ||
        !Find(lib, "curl_easy_strerror", api.easy_strerror) || !Find(lib, "curl_easy_cleanup", api.easy_cleanup)) {
      api.failure = "the libcurl found lacks a function this program needs";
      return;
    }
    if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) api.failure = "libcurl could not start";
  });
  return api;
}

class CurlClient : public HttpClient {
 public:
  HttpResponse Get(const HttpRequest& req) override {
    HttpResponse out;
    const CurlApi& curl = Curl();
    if (!curl.failure.empty()) {
      out.detail = curl.failure;
      return out;
    }
    CURL* h = curl.easy_init();
    if (!h) {
      out.detail = "libcurl could not start";
      return out;
    }
    Transfer t;
    t.cap = req.limits.maxBodyBytes;
    char error[CURL_ERROR_SIZE] = {};
    curl.easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl.easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(h, CURLOPT_MAXREDIRS, long(req.limits.maxRedirects));
    curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!req.caFile.empty()) curl.easy_setopt(h, CURLOPT_CAINFO, req.caFile.c_str());
    curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(req.limits.connectTimeoutMs));
    curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, long(req.limits.totalTimeoutMs));
    curl.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(req.limits.maxBodyBytes));
    curl.easy_setopt(h, CURLOPT_USERAGENT, req.userAgent.c_str());
    curl.easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl.easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl.easy_setopt(h, CURLOPT_HEADERDATA, &t);
    const CURLcode rc = curl.easy_perform(h);
    long status = 0;
    curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    out.status = status;
    out.retryAfter = t.retryAfter;
    // libcurl's error text can name the host, never the query (the key).
    out.detail = error[0] ? error : curl.easy_strerror(rc);
    switch (rc) {
      case CURLE_OK:
        out.end = HttpEnd::kAnswered;
        out.body = std::move(t.body);
        out.detail.clear();
        break;
      case CURLE_OPERATION_TIMEDOUT: out.end = HttpEnd::kTimeout; break;
      case CURLE_FILESIZE_EXCEEDED: out.end = HttpEnd::kTooLarge; break;
      case CURLE_WRITE_ERROR: out.end = t.tooLarge ? HttpEnd::kTooLarge : HttpEnd::kUnreachable; break;
      case CURLE_UNSUPPORTED_PROTOCOL:
      case CURLE_TOO_MANY_REDIRECTS: out.end = HttpEnd::kBadRedirect; break;
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CONNECT_ERROR: out.end = HttpEnd::kCertificate; break;
      case CURLE_PARTIAL_FILE:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING: out.end = HttpEnd::kCutShort; break;
      default: out.end = HttpEnd::kUnreachable; break;
    }
    curl.easy_cleanup(h);
    return out;
  }
};

}  // namespace

std::unique_ptr<HttpClient> MakeCurlClient() { return std::make_unique<CurlClient>(); }

}  // namespace download
