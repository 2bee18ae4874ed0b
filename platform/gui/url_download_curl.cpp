// The URL download service over libcurl's multi interface. The loop's socket
// and timer events drive curl (download_event_loop.h); curl hands each piece
// of the body to the write callback, which writes it to the file at once.
// Nothing here knows the toolkit behind the loop.
//
// Delegate calls made from inside a curl callback (the response, the
// destination, the data lengths) may cancel or destroy the transfer; curl's
// handles are never touched from there. The callback then only tells curl
// to stop, and the handle is taken out of the multi handle once curl has
// returned (Service::Impl::depth_ counts the curl calls on the stack).
#include "platform/url_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "download_event_loop.h"
#include "module_parts.h"
#include "proxy_environment.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The system's trust store: the hashed folder OpenSSL looks names up in.
constexpr char kSystemCertificateFolder[] = "/etc/ssl/certs";

// Size of the pieces curl reads from the connection and hands to the write
// callback: large enough that a fast loopback transfer costs few callbacks
// and writes, small enough that memory stays flat.
constexpr long kReceiveBufferBytes = 256 * 1024;

using detail::asciiLower;
using detail::trimBlanks;

bool isGzipType(const std::string& mime) {
  return mime == "application/gzip" || mime == "application/x-gzip";
}

std::string percentDecode(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
      out += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

// A file name that is safe to join to a folder: no folder part, no control
// characters, and no leading dot (neither "." nor ".." nor a hidden file).
std::string safeFileName(std::string name) {
  for (const char sep : {'/', '\\'}) {
    const auto pos = name.rfind(sep);
    if (pos != std::string::npos) name = name.substr(pos + 1);
  }
  std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  name.erase(0, name.find_first_not_of('.'));
  if (name.find_first_not_of('.') == std::string::npos) name.clear();
  return name;
}

}  // namespace

namespace detail {

// The file name a Content-Disposition value offers: the filename* parameter
// (charset'language'percent-encoded) before filename. Parameter names are
// matched without regard to case; values may be quoted (with \-escapes).
std::string filenameFromContentDisposition(const std::string& header) {
  std::string plain, extended;
  bool havePlain = false, haveExtended = false;
  std::size_t i = header.find(';');
  while (i != std::string::npos && i < header.size()) {
    ++i;  // past ';'
    const std::size_t eq = header.find('=', i);
    if (eq == std::string::npos) break;
    const std::string name = asciiLower(trimBlanks(header.substr(i, eq - i)));
    std::size_t j = eq + 1;
    while (j < header.size() && (header[j] == ' ' || header[j] == '\t')) ++j;
    std::string value;
    if (j < header.size() && header[j] == '"') {
      for (++j; j < header.size() && header[j] != '"'; ++j) {
        if (header[j] == '\\' && j + 1 < header.size()) ++j;
        value += header[j];
      }
      i = header.find(';', j);
    } else {
      const std::size_t end = header.find(';', j);
      value = trimBlanks(header.substr(j, end == std::string::npos ? std::string::npos : end - j));
      i = end;
    }
    if (name == "filename" && !havePlain) {
      plain = value;
      havePlain = true;
    } else if (name == "filename*" && !haveExtended) {
      const auto quote = value.find('\'');
      const auto second = quote == std::string::npos ? std::string::npos : value.find('\'', quote + 1);
      if (second != std::string::npos) {
        extended = percentDecode(value.substr(second + 1));
        haveExtended = true;
      }
    }
  }
  return haveExtended ? extended : plain;
}

}  // namespace detail

namespace {

// "dir/name.ext" with "-n" before the extension; a leading dot is part of the
// name, not an extension.
std::string numberedPath(const std::string& path, int n) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return dir + name + "-" + std::to_string(n);
  return dir + name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot);
}

int openExclusive(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int urlErrorForCurl(CURLcode code, long verifyResult) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return UrlErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT: return UrlErrorBadURL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return UrlErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return UrlErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT: return UrlErrorTimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return UrlErrorNetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_OUT_OF_MEMORY:  // a header line longer than curl takes
      return UrlErrorBadServerResponse;
    case CURLE_BAD_CONTENT_ENCODING: return UrlErrorCannotDecodeContentData;
    case CURLE_TOO_MANY_REDIRECTS: return UrlErrorHTTPTooManyRedirects;
    case CURLE_PROXY: return UrlErrorCannotConnectToHost;
    case CURLE_PEER_FAILED_VERIFICATION:
      // OpenSSL's verify result: 9 not yet valid, 10 expired.
      if (verifyResult == 10) return UrlErrorServerCertificateHasBadDate;
      if (verifyResult == 9) return UrlErrorServerCertificateNotYetValid;
      return UrlErrorServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED: return UrlErrorSecureConnectionFailed;
    case CURLE_WRITE_ERROR: return UrlErrorCannotWriteToFile;
    case CURLE_FILE_COULDNT_READ_FILE: return UrlErrorFileDoesNotExist;
    default: return UrlErrorUnknown;
  }
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlUrl {
  CURLU* u = curl_url();
  ~CurlUrl() { curl_url_cleanup(u); }
  bool set(const std::string& text) {
    return u && curl_url_set(u, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
  }
  std::string get(CURLUPart part, unsigned flags = 0) const {
    char* out = nullptr;
    std::string s;
    if (curl_url_get(u, part, &out, flags) == CURLUE_OK && out) s = out;
    curl_free(out);
    return s;
  }
};


}  // namespace

std::optional<std::string> gui::absoluteUrlString(const std::string& text) {
  globalInit();
  if (text.empty()) return std::nullopt;
  CurlUrl url;
  if (!url.set(text)) return std::nullopt;
  // Host names compare without case; the form given back is lower case.
  const std::string host = url.get(CURLUPART_HOST);
  if (!host.empty()) curl_url_set(url.u, CURLUPART_HOST, asciiLower(host).c_str(), 0);
  const std::string out = url.get(CURLUPART_URL);
  if (out.empty()) return std::nullopt;
  return out;
}

namespace {

// ---------------------------------------------------------------------------

class Transfer;

class ServiceCore {
 public:
  explicit ServiceCore(UrlDownloadOptions o) : options(std::move(o)) {
    globalInit();
    // Extra anchors (tests) go in as a blob; the system store stays in
    // through the hashed folder, so they only ever add trust.
    for (const std::string& pem : options.additionalTrustedCertificatesPem) caBlob += pem + "\n";
  }

  ~ServiceCore() {
    for (auto& [easy, transfer] : active) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    active.clear();
    if (multi) curl_multi_cleanup(multi);
    loop.reset();
  }

  // The multi handle and the loop adapter, made on first use; false when
  // there is no application event loop.
  bool ready() {
    if (multi) return loop != nullptr;
    loop = detail::makeApplicationDownloadEventLoop(
        [this](int fd, int events) {
          int mask = 0;
          if (events & detail::DownloadEventLoop::Read) mask |= CURL_CSELECT_IN;
          if (events & detail::DownloadEventLoop::Write) mask |= CURL_CSELECT_OUT;
          socketAction(fd, mask);
        },
        [this] { socketAction(CURL_SOCKET_TIMEOUT, 0); });
    if (!loop) return false;
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &ServiceCore::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &ServiceCore::onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    return true;
  }

  void add(CURL* easy, std::shared_ptr<Transfer> transfer) {
    active[easy] = std::move(transfer);
    curl_multi_add_handle(multi, easy);
  }

  // Takes `easy` out of curl, now or (inside a curl call) once curl returns.
  void remove(CURL* easy) {
    if (depth_ > 0) {
      deferred_.push_back(easy);
      return;
    }
    auto it = active.find(easy);
    if (it == active.end()) return;
    auto keep = std::move(it->second);  // released after the handle is gone
    active.erase(it);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
  }

  void socketAction(curl_socket_t fd, int mask);

  UrlDownloadOptions options;
  std::string caBlob;
  CURLM* multi = nullptr;
  std::unique_ptr<detail::DownloadEventLoop> loop;
  std::map<CURL*, std::shared_ptr<Transfer>> active;

 private:
  static int onSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
    int events = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= detail::DownloadEventLoop::Read;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= detail::DownloadEventLoop::Write;
    static_cast<ServiceCore*>(self)->loop->watchSocket(fd, events);
    return 0;
  }
  static int onTimer(CURLM*, long ms, void* self) {
    static_cast<ServiceCore*>(self)->loop->startTimer(ms);
    return 0;
  }

  int depth_ = 0;
  std::vector<CURL*> deferred_;
};

class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  Transfer(std::shared_ptr<UrlDownloadService> service, ServiceCore* serviceImpl,
       UrlRequest request, UrlDownloadDelegate* delegate)
      : service_(std::move(service)),
        serviceImpl_(serviceImpl),
        request_(std::move(request)),
        delegate_(delegate) {}

  ~Transfer() {
    closeFile();
    endDecoder();
  }

  void start(UrlDownload* owner) {
    owner_ = owner;
    // Callbacks never run inside the call that made the transfer.
    serviceImpl_->loop->post([w = weak_from_this()] {
      if (auto self = w.lock()) self->begin();
    });
  }

  void detach() {
    cancel();
    owner_ = nullptr;
  }

  void cancel() {
    if (ended_) return;
    auto keep = shared_from_this();
    ended_ = true;
    dropHandle();
    closeFile();
  }

  void setDestination(const std::string& path, bool allowOverwrite) {
    destination_ = path;
    allowOverwrite_ = allowOverwrite;
  }

  const UrlRequest& request() const { return request_; }

  // curl reported the end of this transfer's current hop (outside any curl
  // callback); the handle is already out of the multi handle.
  void completed(CURLcode result, long verifyResult) {
    easy_ = nullptr;
    if (ended_) return;
    auto keep = shared_from_this();
    if (redirectPending_) return redirect();
    if (pendingFailure_) return fail(pendingFailure_);
    if (result != CURLE_OK) return fail(urlErrorForCurl(result, verifyResult));
    if (!headersDone_) return fail(UrlErrorBadServerResponse);
    finish();
  }

 private:
  UrlDownload& owner() { return *owner_; }

  void begin() {
    if (ended_) return;
    auto keep = shared_from_this();
    auto approved = delegate_->willSendRequest(owner(), request_, nullptr);
    if (ended_) return;
    if (!approved) return fail(UrlErrorCancelled);
    send(*approved);
  }

  void send(const UrlRequest& r) {
    current_ = r;
    CurlUrl url;
    if (!url.set(r.url)) return fail(UrlErrorBadURL);
    const std::string scheme = asciiLower(url.get(CURLUPART_SCHEME));
    if (scheme == "file") return readLocalFile(url.get(CURLUPART_PATH, CURLU_URLDECODE));
    if (scheme != "http" && scheme != "https") return fail(UrlErrorUnsupportedURL);
    resetHop();
    CURL* easy = curl_easy_init();
    if (!easy) return fail(UrlErrorUnknown);
    configure(easy, url, scheme);
    easy_ = easy;
    serviceImpl_->add(easy, shared_from_this());
  }

  void configure(CURL* easy, const CurlUrl& url, const std::string& scheme) {
    const UrlDownloadOptions& o = serviceImpl_->options;
    curl_easy_setopt(easy, CURLOPT_URL, current_.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Exactly one request per address: a connection of its own, so curl
    // has no reused connection to find closed and send the request again.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    // Every hop is decided by the delegate and sent as a request of its own.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    headerList_.reset(curl_slist_append(nullptr, "Accept-Encoding: identity"));
    if (current_.cachePolicy == UrlRequestCachePolicy::ReloadIgnoringLocalCacheData)
      headerList_.reset(curl_slist_append(headerList_.release(), "Cache-Control: no-cache"));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList_.get());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    const double seconds = current_.timeoutInterval > 0 ? current_.timeoutInterval : 60.0;
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(seconds * 1000.0));
    if (o.lowSpeedSeconds > 0) {
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, o.lowSpeedBytes);
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, o.lowSpeedSeconds);
    }
    // TLS 1.2 or later, the peer and its name checked against the system
    // store (plus a test's own authority).
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The system store is the hashed folder, where OpenSSL looks up only the
    // issuers a chain names: reading the whole bundle file instead costs
    // megabytes and milliseconds for each connection.
    curl_easy_setopt(easy, CURLOPT_CAPATH, kSystemCertificateFolder);
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    if (!serviceImpl_->caBlob.empty()) {
      curl_blob blob{serviceImpl_->caBlob.data(), serviceImpl_->caBlob.size(), CURL_BLOB_NOCOPY};
      curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    // The proxy is chosen here from the environment for every hop; an empty
    // proxy keeps curl from reading the environment by its own rules.
    const std::string host = url.get(CURLUPART_HOST);
    const std::string portText = url.get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    const int port = portText.empty() ? (scheme == "https" ? 443 : 80) : std::atoi(portText.c_str());
    const auto proxy = detail::proxyFromEnvironment(
        scheme, host, port, [](const char* name) -> const char* { return std::getenv(name); });
    if (proxy) {
      const bool v6 = proxy->host.find(':') != std::string::npos;
      const std::string address =
          std::string(proxy->kind == detail::ProxySetting::Kind::Socks5 ? "socks5h://" : "http://") +
          (v6 ? "[" + proxy->host + "]" : proxy->host) + ":" + std::to_string(proxy->port);
      curl_easy_setopt(easy, CURLOPT_PROXY, address.c_str());
      if (!proxy->user.empty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, percentDecode(proxy->user).c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, percentDecode(proxy->password).c_str());
      }
    } else {
      curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }
  }

  void resetHop() {
    status_ = 0;
    headerBytes_ = 0;
    fields_.clear();
    headersDone_ = false;
    redirectPending_ = false;
    pendingFailure_ = 0;
    lastActivity_ = Clock::now();
  }

  // --- curl callbacks -----------------------------------------------------

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    return static_cast<Transfer*>(self)->header(data, size * count);
  }
  static size_t onWrite(char* data, size_t size, size_t count, void* self) {
    return static_cast<Transfer*>(self)->body(data, size * count);
  }
  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(self)->progress();
  }

  // Returning anything but `size` makes curl end the hop.
  size_t header(const char* data, size_t size) {
    if (ended_ || pendingFailure_ || redirectPending_) return 0;
    lastActivity_ = Clock::now();
    headerBytes_ += size;
    if (headerBytes_ > kMaximumResponseHeaderBytes) return stopWith(UrlErrorBadServerResponse);
    const std::string line = trimBlanks(std::string(data, size));
    if (line.rfind("HTTP/", 0) == 0) {
      // A new status line: an interim (1xx) answer is forgotten with it.
      fields_.clear();
      const auto blank = line.find(' ');
      status_ = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
      return size;
    }
    if (!line.empty()) {
      const auto colon = line.find(':');
      if (colon != std::string::npos)
        fields_.emplace_back(asciiLower(trimBlanks(line.substr(0, colon))), trimBlanks(line.substr(colon + 1)));
      return size;
    }
    if (status_ >= 100 && status_ < 200) {
      headerBytes_ = 0;
      return size;
    }
    return headersComplete() ? size : 0;
  }

  const std::string* field(const char* name) const {
    for (const auto& [n, v] : fields_)
      if (n == name) return &v;
    return nullptr;
  }

  size_t stopWith(int code) {
    pendingFailure_ = code;
    return 0;
  }

  // The whole header of the final answer (or of a redirect) has arrived.
  bool headersComplete() {
    // Every real HTTP server sends at least one field: a status alone is a
    // broken or hostile answer, refused before anything is made of it.
    if (fields_.empty()) return stopWith(UrlErrorBadServerResponse), false;
    char* effective = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
    UrlResponse response;
    response.url = effective ? effective : current_.url;
    response.statusCode = status_;
    response.expectedContentLength = -1;
    if (const std::string* length = field("content-length")) {
      char* end = nullptr;
      errno = 0;
      const long long n = std::strtoll(length->c_str(), &end, 10);
      if (errno == 0 && end && *end == '\0' && n >= 0 && !length->empty()) response.expectedContentLength = n;
    }
    std::string mime = field("content-type") ? *field("content-type") : "";
    mime = asciiLower(trimBlanks(mime.substr(0, mime.find(';'))));
    response.mimeType = mime.empty() ? "application/octet-stream" : mime;
    std::string name;
    if (const std::string* disposition = field("content-disposition"))
      name = safeFileName(detail::filenameFromContentDisposition(*disposition));
    if (name.empty()) {
      CurlUrl u;
      if (u.set(response.url)) name = safeFileName(u.get(CURLUPART_PATH, CURLU_URLDECODE));
    }
    response.suggestedFilename = name.empty() ? "download" : name;

    const std::string* location = field("location");
    if (status_ >= 300 && status_ < 400 && location) {
      CurlUrl target;
      if (!target.set(response.url) ||
          curl_url_set(target.u, CURLUPART_URL, location->c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return stopWith(UrlErrorBadServerResponse), false;
      redirectTarget_ = target.get(CURLUPART_URL);
      redirectResponse_ = response;
      redirectPending_ = true;
      return false;
    }

    delegate_->didReceiveResponse(owner(), response);
    if (ended_) return false;
    if (status_ >= 400)
      return stopWith(status_ == 404 || status_ == 410 ? UrlErrorFileDoesNotExist : UrlErrorBadServerResponse),
             false;
    const std::int64_t maximum = current_.maximumContentLength;
    std::string coding = field("content-encoding") ? asciiLower(*field("content-encoding")) : "";
    if (coding == "identity") coding.clear();
    if (!coding.empty()) {
      // The platform's loading service undoes a content coding: the file
      // holds what the server meant to deliver.
      if (coding != "gzip" && coding != "x-gzip" && coding != "deflate")
        return stopWith(UrlErrorCannotDecodeContentData), false;
      if (!startDecoder()) return stopWith(UrlErrorCannotDecodeContentData), false;
    } else if (isGzipType(response.mimeType)) {
      const bool decode = delegate_->shouldDecodeSourceDataOfMIMEType(owner(), response.mimeType);
      if (ended_) return false;
      if (decode) {
        if (!startDecoder()) return stopWith(UrlErrorCannotDecodeContentData), false;
        // The stored file holds the inflated data; its name says so.
        const std::string& n = response.suggestedFilename;
        if (n.size() > 3 && n.compare(n.size() - 3, 3, ".gz") == 0)
          response.suggestedFilename = n.substr(0, n.size() - 3);
      }
    }
    if (!decoding_ && maximum >= 0 && response.expectedContentLength > maximum)
      return stopWith(UrlErrorDataLengthExceedsMaximum), false;
    delegate_->decideDestinationWithSuggestedFilename(owner(), response.suggestedFilename);
    if (ended_) return false;
    if (!destination_ || !createFile()) return stopWith(UrlErrorCannotCreateFile), false;
    delegate_->didCreateDestination(owner(), createdPath_);
    if (ended_) return false;
    headersDone_ = true;
    return true;
  }

  size_t body(const char* data, size_t size) {
    if (ended_ || pendingFailure_ || redirectPending_) return 0;
    if (!headersDone_) return stopWith(UrlErrorBadServerResponse);
    lastActivity_ = Clock::now();
    const int error = decoding_ ? inflateAndWrite(data, size) : writeAll(data, size);
    if (error) return stopWith(error);
    delegate_->didReceiveDataOfLength(owner(), static_cast<std::uint64_t>(size));
    return ended_ ? 0 : size;
  }

  int progress() {
    if (ended_ || pendingFailure_ || redirectPending_) return 1;
    const double seconds = current_.timeoutInterval > 0 ? current_.timeoutInterval : 60.0;
    if (Clock::now() - lastActivity_ > std::chrono::duration<double>(seconds)) {
      pendingFailure_ = UrlErrorTimedOut;
      return 1;
    }
    return 0;
  }

  // --- after a hop ----------------------------------------------------------

  void redirect() {
    redirectPending_ = false;
    if (++hops_ > serviceImpl_->options.maximumRedirects) return fail(UrlErrorHTTPTooManyRedirects);
    CurlUrl target;
    // A server must not be able to turn a download into a copy of a local
    // file by redirecting to file:.
    const std::string scheme = target.set(redirectTarget_) ? asciiLower(target.get(CURLUPART_SCHEME)) : "";
    if (scheme != "http" && scheme != "https") return fail(UrlErrorUnsupportedURL);
    UrlRequest next = current_;
    next.url = redirectTarget_;
    auto approved = delegate_->willSendRequest(owner(), next, &redirectResponse_);
    if (ended_) return;
    if (!approved) return fail(UrlErrorCancelled);
    send(*approved);
  }

  void finish() {
    if (decoding_ && !decoderDone_) return fail(UrlErrorDownloadDecodingFailedToComplete);
    ended_ = true;
    if (!closeFile()) {
      ended_ = false;
      return fail(UrlErrorCannotWriteToFile);
    }
    delegate_->downloadDidFinish(owner());
  }

  void fail(int code) {
    if (ended_) return;
    ended_ = true;
    dropHandle();
    closeFile();
    delegate_->didFailWithError(owner(), makeUrlError(code));
  }

  void dropHandle() {
    if (CURL* easy = easy_) {
      easy_ = nullptr;
      serviceImpl_->remove(easy);
    }
  }

  // A file: URL, read here in one go (tests and local copies only).
  void readLocalFile(const std::string& path) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
      return fail(errno == EACCES ? UrlErrorNoPermissionsToReadFile : UrlErrorFileDoesNotExist);
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{in};
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) return fail(UrlErrorFileDoesNotExist);
    UrlResponse response;
    response.url = current_.url;
    response.expectedContentLength = st.st_size;
    response.mimeType = "application/octet-stream";
    const std::string name = safeFileName(path);
    response.suggestedFilename = name.empty() ? "download" : name;
    delegate_->didReceiveResponse(owner(), response);
    if (ended_) return;
    if (current_.maximumContentLength >= 0 && st.st_size > current_.maximumContentLength)
      return fail(UrlErrorDataLengthExceedsMaximum);
    delegate_->decideDestinationWithSuggestedFilename(owner(), response.suggestedFilename);
    if (ended_) return;
    if (!destination_ || !createFile()) return fail(UrlErrorCannotCreateFile);
    delegate_->didCreateDestination(owner(), createdPath_);
    std::vector<char> buffer(64 * 1024);
    while (!ended_) {
      const ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(UrlErrorNoPermissionsToReadFile);
      if (n == 0) return finish();
      if (int e = writeAll(buffer.data(), static_cast<size_t>(n))) return fail(e);
      delegate_->didReceiveDataOfLength(owner(), static_cast<std::uint64_t>(n));
    }
  }

  // --- the file -------------------------------------------------------------

  bool createFile() {
    const std::string& path = *destination_;
    int fd = openExclusive(path);
    std::string created = path;
    if (fd < 0 && errno == EEXIST) {
      if (allowOverwrite_) {
        // unlink removes a link itself, never what it points at.
        if (::unlink(path.c_str()) == 0) fd = openExclusive(path);
      } else {
        for (int n = 1; fd < 0 && errno == EEXIST && n < 10000; ++n) {
          created = numberedPath(path, n);
          fd = openExclusive(created);
        }
      }
    }
    if (fd < 0) return false;
    fd_ = fd;
    createdPath_ = created;
    written_ = 0;
    return true;
  }

  bool closeFile() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

  int writeAll(const char* data, size_t size) {
    const std::int64_t maximum = current_.maximumContentLength;
    if (maximum >= 0 && written_ + static_cast<std::int64_t>(size) > maximum)
      return UrlErrorDataLengthExceedsMaximum;
    written_ += static_cast<std::int64_t>(size);
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return UrlErrorCannotWriteToFile;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return 0;
  }

  bool startDecoder() {
    std::memset(&zs_, 0, sizeof zs_);
    // 15 + 32: a gzip or zlib header, detected.
    if (inflateInit2(&zs_, 15 + 32) != Z_OK) return false;
    decoding_ = true;
    decoderDone_ = false;
    wireBytes_ = 0;
    return true;
  }

  void endDecoder() {
    if (decoding_) inflateEnd(&zs_);
    decoding_ = false;
  }

  int inflateAndWrite(const char* input, size_t size) {
    wireBytes_ += static_cast<std::int64_t>(size);
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
    zs_.avail_in = static_cast<uInt>(size);
    unsigned char out[64 * 1024];
    while (zs_.avail_in > 0) {
      if (decoderDone_) {
        // Several gzip members one after the other form one file, as gunzip
        // reads them.
        if (inflateReset(&zs_) != Z_OK) return UrlErrorDownloadDecodingFailedMidStream;
        decoderDone_ = false;
      }
      do {
        zs_.next_out = out;
        zs_.avail_out = sizeof out;
        const int rc = inflate(&zs_, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return UrlErrorDownloadDecodingFailedMidStream;
        const size_t produced = sizeof out - zs_.avail_out;
        if (produced > 0) {
          const std::int64_t decoded = written_ + static_cast<std::int64_t>(produced);
          if (decoded > kMaximumDecodedBytes ||
              (decoded > kDecodeRatioAllowance && decoded > wireBytes_ * kMaximumDecodeRatio))
            return UrlErrorDataLengthExceedsMaximum;
          if (int e = writeAll(reinterpret_cast<const char*>(out), produced)) return e;
        }
        if (rc == Z_STREAM_END) {
          decoderDone_ = true;
          break;
        }
        if (rc == Z_BUF_ERROR && produced == 0) break;
      } while (zs_.avail_out == 0);
    }
    return 0;
  }

  struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
  };

  std::shared_ptr<UrlDownloadService> service_;  // kept alive by its transfers
  ServiceCore* serviceImpl_;
  UrlRequest request_;
  UrlRequest current_;
  UrlDownloadDelegate* delegate_;
  UrlDownload* owner_ = nullptr;
  CURL* easy_ = nullptr;
  std::unique_ptr<curl_slist, SlistFree> headerList_;
  bool ended_ = false;
  // The hop in progress.
  int status_ = 0;
  std::size_t headerBytes_ = 0;
  std::vector<std::pair<std::string, std::string>> fields_;
  bool headersDone_ = false;
  bool redirectPending_ = false;
  std::string redirectTarget_;
  UrlResponse redirectResponse_;
  int pendingFailure_ = 0;  // the code a callback stopped the hop for
  Clock::time_point lastActivity_;
  int hops_ = 0;
  // The destination.
  std::optional<std::string> destination_;
  bool allowOverwrite_ = false;
  std::string createdPath_;
  int fd_ = -1;
  std::int64_t written_ = 0;
  bool decoding_ = false;
  bool decoderDone_ = false;
  std::int64_t wireBytes_ = 0;
  z_stream zs_{};
};

void ServiceCore::socketAction(curl_socket_t fd, int mask) {
  int running = 0;
  ++depth_;
  curl_multi_socket_action(multi, fd, mask, &running);
  --depth_;
  // Handles of transfers that ended inside a callback.
  for (CURL* easy : std::exchange(deferred_, {})) remove(easy);
  // Finished hops, told to their transfers one by one; a delegate may start
  // or cancel transfers meanwhile, so the queue is read again each time.
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* easy = msg->easy_handle;
    const CURLcode result = msg->data.result;
    long verifyResult = 0;
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    auto it = active.find(easy);
    if (it == active.end()) continue;
    auto transfer = std::move(it->second);
    active.erase(it);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    transfer->completed(result, verifyResult);
  }
}

// ---------------------------------------------------------------------------

// The transfer the caller holds: destroying it detaches the work, which the
// service keeps until curl has let go of it.
class CurlDownload final : public UrlDownload {
 public:
  explicit CurlDownload(std::shared_ptr<Transfer> impl) : impl_(std::move(impl)) {}
  ~CurlDownload() override {
    // A callback of this very transfer may be on the stack; the service holds
    // its own reference to impl_ until curl has let go of it.
    if (impl_) impl_->detach();
  }
  void setDestination(const std::string& path, bool allowOverwrite) override {
    impl_->setDestination(path, allowOverwrite);
  }
  void cancel() override { impl_->cancel(); }
  const UrlRequest& request() const override { return impl_->request(); }

 private:
  std::shared_ptr<Transfer> impl_;
};

class CurlDownloadService final : public UrlDownloadService,
                                  public std::enable_shared_from_this<CurlDownloadService> {
 public:
  explicit CurlDownloadService(UrlDownloadOptions options)
      : impl_(std::make_unique<ServiceCore>(std::move(options))) {}

  std::unique_ptr<UrlDownload> startDownload(const UrlRequest& request,
                                             UrlDownloadDelegate* delegate) override {
    if (!delegate || !gui::absoluteUrlString(request.url) || !impl_->ready()) return nullptr;
    auto impl = std::make_shared<Transfer>(shared_from_this(), impl_.get(), request, delegate);
    auto download = std::make_unique<CurlDownload>(impl);
    impl->start(download.get());
    return download;
  }

 private:
  std::unique_ptr<ServiceCore> impl_;
};

}  // namespace

std::shared_ptr<UrlDownloadService> gui::createDownloadService(UrlDownloadOptions options) {
  return std::make_shared<CurlDownloadService>(std::move(options));
}

}  // namespace platform
