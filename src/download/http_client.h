// The one thing the web download needs of HTTP: fetch a URL into memory,
// within limits, and say how it ended. The download's logic talks to this
// interface only, so it is tested against a scripted client; the real one
// (MakeCurlClient) is the only code that knows libcurl.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace download {

struct HttpLimits {
  int64_t connectTimeoutMs = 15000;
  int64_t totalTimeoutMs = 60000;  // the whole request, body included
  size_t maxBodyBytes = size_t(64) << 20;
  int maxRedirects = 5;
};

struct HttpRequest {
  std::string url;
  std::string caFile;     // certificates to trust instead of the system's; empty: the system's
  std::string userAgent;
  HttpLimits limits;
};

enum class HttpEnd {
  kAnswered,      // a status came with a whole body (any status: the caller judges it)
  kTimeout,       // no connection or no whole answer in time
  kTooLarge,      // the body passed maxBodyBytes; what came is dropped
  kBadRedirect,   // a redirect to a scheme other than http or https, or too many
  kCertificate,   // the server's certificate was not accepted
  kCutShort,      // the connection ended before the body did
  kUnreachable,   // no such host, refused, or another transport failure
};

struct HttpResponse {
  HttpEnd end = HttpEnd::kUnreachable;
  long status = 0;          // the last answer's status (after redirects)
  std::string body;         // kAnswered only
  std::string retryAfter;   // the Retry-After header as sent, if any
  std::string detail;       // the transport's own words on a failure (holds no URL)
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpResponse Get(const HttpRequest& request) = 0;
};

// libcurl behind the interface: TLS verified, only http and https followed
// (redirects too), proxies from the environment as libcurl takes them.
std::unique_ptr<HttpClient> MakeCurlClient();

}  // namespace download
