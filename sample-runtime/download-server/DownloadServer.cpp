#include "DownloadServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <sstream>

#ifndef VANTOR_DEMO_PKI_DIR
#error "VANTOR_DEMO_PKI_DIR must name the demo-pki folder"
#endif

namespace vantor::testing {
namespace {

// Checks suffixes in order; a name that matches none, such as "a.bin", gets
// application/octet-stream.
std::string contentTypeFor(const std::string& path) {
  // Compares only the last n characters, so "x.gz" matches ".gz", and a path shorter than the
  // suffix never matches.
  auto endsWith = [&](const char* ext) {
    const std::size_t n = std::strlen(ext);
    return path.size() >= n && path.compare(path.size() - n, n, ext) == 0;
  };
  if (endsWith(".p7")) return "application/pkcs7-signature";
  if (endsWith(".crl")) return "application/pkix-crl";
  if (endsWith(".gz")) return "application/gzip";
  if (endsWith(".txt")) return "text/plain";
  return "application/octet-stream";
}

// Compresses the whole input in one deflate call with Z_FINISH; windowBits 15+16 makes zlib write
// a gzip wrapper instead of a zlib one.
std::string gzipData(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  out.resize(deflateBound(&zs, data.size()) + 64);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// A gzip stream that inflates to `bytes` zero bytes (a "bomb": about a
// thousandth of that on the wire).
std::string gzipOfZeros(std::uint64_t bytes) {
  // Feeds the same block of zeros again and again until `bytes` are consumed, draining output
  // through a 64 KiB buffer so only the compressed result is ever held.
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  // Built once and shared by every call; deflate only reads it.
  static const std::string zeros(1 << 20, '\0');
  std::string out;
  char buffer[64 * 1024];
  std::uint64_t left = bytes;
  int flush = Z_NO_FLUSH;
  // Each outer pass feeds at most one 1 MiB block, and the pass that brings `left` to 0 uses
  // Z_FINISH. For 3 MiB there are three passes, the third finishing; for 0 there is one finishing
  // pass with empty input.
  do {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    left -= n;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    zs.avail_in = static_cast<uInt>(n);
    // A full output buffer means deflate may hold more output, so it is called again until it
    // leaves room.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buffer);
      zs.avail_out = sizeof buffer;
      deflate(&zs, flush);
      out.append(buffer, sizeof buffer - zs.avail_out);
    } while (zs.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&zs);
  return out;
}

// The bytes of /generated: a pseudo-random pattern made once and repeated,
// so serving a benchmark's gigabyte costs the server only TLS and sockets.
// Making each byte afresh took half the server's CPU time, time the client
// under test then lacked on a machine with few cores. kGeneratedPiece extra
// bytes at the end let a piece start anywhere within one period.
constexpr std::size_t kGeneratedPeriod = 1024 * 1024;
// The most bytes one provider call writes; the matching overhang lets pattern + offset % period be
// read for a full piece without wrapping.
constexpr std::size_t kGeneratedPiece = 64 * 1024;

// Built once on first use (static initialisation is thread-safe), so concurrent downloads share
// it.
const char* generatedPattern() {
  static const std::string pattern = [] {
    std::string p(kGeneratedPeriod + kGeneratedPiece, '\0');
    for (std::size_t i = 0; i < p.size(); ++i) {
      // Taking i modulo the period makes the overhang repeat the start: the byte at period + k
      // equals byte k, so any piece continues the pattern seamlessly.
      std::uint64_t x = i % kGeneratedPeriod;
      x ^= x >> 7;
      x *= 0x9E3779B97F4A7C15ull;
      p[i] = static_cast<char>(x >> 56);
    }
    return p;
  }();
  return pattern.data();
}

// Splits "/a/b/c" after the first `n` components: {"a","b"} and "c".
bool splitPrefix(const std::string& path, std::size_t n, std::vector<std::string>& head,
                 std::string& rest) {
  // Starts at 1 to skip the leading slash. "/redirect/3/a/b" with n = 2 gives head
  // {"redirect","3"} and rest "a/b".
  std::size_t pos = 1;
  head.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t slash = path.find('/', pos);
    // When the path runs out, its last component goes into head and rest is emptied; this counts
    // as success only if that was the n-th component. "/status/404" with n = 2 succeeds; "/status"
    // with n = 2 fails.
    if (slash == std::string::npos) {
      head.push_back(path.substr(pos));
      rest.clear();
      return i + 1 == n;
    }
    head.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  rest = path.substr(pos);
  return true;
}

}  // namespace

// Holds the httplib server, its listening thread, the stop flag that waiting responses watch, and
// the request log.
class DownloadServer::Impl {
 public:
  // With TLS, an empty chain or key falls back to the demo files; every GET path goes to handle.
  explicit Impl(DownloadServerOptions o) : options(std::move(o)) {
    if (options.tls) {
      const std::string chain =
          options.certificateChain.empty() ? demoServerChainPath() : options.certificateChain;
      const std::string key = options.privateKey.empty() ? demoServerKeyPath() : options.privateKey;
      server = std::make_unique<httplib::SSLServer>(chain.c_str(), key.c_str());
    } else {
      server = std::make_unique<httplib::Server>();
    }
    server->set_keep_alive_max_count(100);
    // Short, so stopping the server does not wait long for idle clients.
    server->set_keep_alive_timeout(1);
    // Ten-second read and write timeouts per connection.
    server->set_read_timeout(10, 0);
    server->set_write_timeout(10, 0);
    // Captures this, so Impl must outlive the listening thread, which stop joins.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server->Get(R"(/.*)", handler);
  }

  // Fails when TLS setup failed (is_valid) or binding failed. Port 0 asks the system for a free
  // port; a fixed port that cannot be bound yields -1. Waits up to about one second (500 × 2 ms)
  // for listening to begin, but returns true even if it has not.
  bool start() {
    if (!server->is_valid()) return false;
    port = options.port > 0 ? (server->bind_to_port(options.host, options.port) ? options.port : -1)
                            : server->bind_to_any_port(options.host);
    if (port <= 0) return false;
    thread = std::thread([this] { server->listen_after_bind(); });
    for (int i = 0; i < 500 && !server->is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
  }

  // The stop flag is set and waiters woken before server->stop, so handlers looping on pause
  // return and the server's workers can finish; the listening thread is joined last.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(stopMutex);
      stopping = true;
    }
    stopCv.notify_all();
    if (server) server->stop();
    if (thread.joinable()) thread.join();
  }

  // Waits up to `ms` or until the server stops; false when stopping.
  bool pause(int ms) {
    std::unique_lock<std::mutex> lock(stopMutex);
    // wait_for with a predicate returns true once stopping is set, and the negation lets callers
    // loop with while (pause(50)).
    return !stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  // Prefers the raw target, which keeps the query. onRequest runs outside logMutex, so it can be
  // called from several server threads at once.
  void log(const httplib::Request& req) {
    LoggedRequest r;
    r.method = req.method;
    r.target = req.target.empty() ? req.path : req.target;
    r.host = req.get_header_value("Host");
    r.acceptEncoding = req.get_header_value("Accept-Encoding");
    r.userAgent = req.get_header_value("User-Agent");
    if (options.onRequest) options.onRequest(r);
    std::lock_guard<std::mutex> lock(logMutex);
    logged.push_back(std::move(r));
  }

  // Rejects empty names and any name containing "..", then reads the file under options.root as
  // raw bytes; false when it cannot be opened.
  bool readRootFile(const std::string& relative, std::string& out) {
    if (relative.empty() || relative.find("..") != std::string::npos) return false;
    const std::string path = options.root + "/" + relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
  }

  void notFound(httplib::Response& res) {
    res.status = 404;
    res.set_content("not found\n", "text/plain");
  }

  // An alias replaces the whole path before matching; the query still comes from req.target.
  // Prefixes are tried in order and the first match wins. Anything else is a file under root,
  // either bare or behind a one- or two-component mode prefix.
  void handle(const httplib::Request& req, httplib::Response& res) {
    log(req);
    const auto alias = options.aliases.find(req.path);
    const std::string& path = alias != options.aliases.end() ? alias->second : req.path;
    std::vector<std::string> head;
    std::string rest;
    auto starts = [&](const char* prefix) { return path.rfind(prefix, 0) == 0; };

    // "/status/404" answers 404; a non-number parses as 0 and, like anything outside 100..599,
    // becomes 500.
    if (starts("/status/") && splitPrefix(path, 2, head, rest)) {
      res.status = std::atoi(head[1].c_str());
      if (res.status < 100 || res.status > 599) res.status = 500;
      res.set_content("status " + head[1] + "\n", "text/plain");
      return;
    }
    // Redirects to the same path with the same query, so a client following redirects never gets
    // anywhere.
    if (starts("/redirect-loop/")) {
      res.set_redirect(path + (req.target.find('?') != std::string::npos ? req.target.substr(req.target.find('?'))
                                                                          : std::string()),
                       302);
      return;
    }
    if (starts("/silent/")) {
      // Holds the connection without a byte of answer; the client's own
      // timeout has to end it.
      while (pause(50)) {
      }
      // Reached only after the server has begun stopping.
      res.status = 503;
      return;
    }
    if (starts("/redirect-to/")) {
      // From the path (an alias may name the mode), the request's query kept.
      std::string target = path.substr(std::strlen("/redirect-to/"));
      const auto query = req.target.find('?');
      // The request's query is appended only when the target has none, since an alias value may
      // already carry one.
      if (query != std::string::npos && target.find('?') == std::string::npos) target += req.target.substr(query);
      res.set_redirect(target, 302);
      return;
    }
    // "/redirect/3/a.txt" goes to /redirect/2/a.txt, then /redirect/1/a.txt, then /a.txt: n hops
    // in all. A count of 1 or less, or a non-number, redirects straight to the file.
    if (starts("/redirect/") && splitPrefix(path, 2, head, rest)) {
      const int n = std::atoi(head[1].c_str());
      std::string query = req.target.find('?') != std::string::npos
                              ? req.target.substr(req.target.find('?'))
                              : std::string();
      if (n <= 1)
        res.set_redirect("/" + rest + query, 302);
      else
        res.set_redirect("/redirect/" + std::to_string(n - 1) + "/" + rest + query, 302);
      return;
    }
    // The whole compressed stream is built in memory for each request; the query parameter "type"
    // replaces the default Content-Type.
    if (starts("/gzip-bomb/") && splitPrefix(path, 2, head, rest)) {
      const std::string packed = gzipOfZeros(std::strtoull(head[1].c_str(), nullptr, 10));
      res.set_content(packed, req.has_param("type") ? req.get_param_value("type") : "application/x-gzip");
      return;
    }
    // Announces `total` bytes and streams them without a file. Each call writes at most one piece,
    // taken from the pattern at offset modulo the period, and httplib calls again with the next
    // offset until the length is reached.
    if (starts("/generated/") && splitPrefix(path, 2, head, rest)) {
      const std::uint64_t total = std::strtoull(head[1].c_str(), nullptr, 10);
      const char* pattern = generatedPattern();
      res.set_content_provider(
          static_cast<std::size_t>(total), "application/octet-stream",
          [pattern](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(pattern + offset % kGeneratedPeriod, std::min(length, kGeneratedPiece));
          });
      return;
    }

    std::string data;
    std::string file;
    std::size_t prefixParts = 0;
    // Counts the mode components before the file name: one for modes without an argument, two for
    // modes that take a number, as in "/length/-10/list.crl".
    if (starts("/chunked/") || starts("/stall/") || starts("/slow/") || starts("/gzip/") ||
        starts("/disposition/") || starts("/content-encoding/"))
      prefixParts = 1;
    else if (starts("/length/") || starts("/drop/") || starts("/huge-header/") || starts("/trickle/") ||
             starts("/trickle-chunked/"))
      prefixParts = 2;
    if (prefixParts > 0) {
      // Too few components for the mode answers 404.
      if (!splitPrefix(path, prefixParts, head, file)) return notFound(res);
    } else {
      file = path.substr(1);
    }
    // The file is read whole; the shared_ptr keeps it alive for providers that run after handle
    // returns.
    if (!readRootFile(file, data)) return notFound(res);
    auto shared = std::make_shared<std::string>(std::move(data));
    // The type comes from the file name, not from the mode part of the path.
    const std::string type = contentTypeFor(file);

    if (prefixParts == 0) {
      res.set_content(*shared, type);
      return;
    }
    const std::string& mode = head[0];
    if (mode == "chunked") {
      // Sends chunks of at most 16 KiB with no Content-Length and calls done() once the offset
      // reaches the end.
      res.set_chunked_content_provider(
          type, [shared](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= shared->size()) {
              sink.done();
              return true;
            }
            const std::size_t n = std::min<std::size_t>(16 * 1024, shared->size() - offset);
            return sink.write(shared->data() + offset, n);
          });
    } else if (mode == "stall") {
      // Announces the full length, sends at most 1024 bytes, then waits until the server stops and
      // returns false, so the body never completes.
      res.set_content_provider(
          shared->size(), type, [this, shared](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset == 0) {
              const std::size_t n = std::min<std::size_t>(1024, shared->size());
              return sink.write(shared->data(), n);
            }
            while (pause(50)) {
            }
            return false;
          });
    } else if (mode == "slow") {
      // The first piece goes out at once and each later one after slowPieceDelayMs; a stop during
      // a wait ends the response.
      res.set_content_provider(
          shared->size(), type,
          [this, shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset > 0 && !pause(options.slowPieceDelayMs)) return false;
            const std::size_t n = std::min(length, options.slowPieceBytes);
            return sink.write(shared->data() + offset, n);
          });
    } else if (mode == "trickle" || mode == "trickle-chunked") {
      // Slow pieces up to a fixed point, then nothing until the server stops:
      // a client's progress can be looked at with a known byte count.
      const std::size_t stopAt = std::min<std::size_t>(std::strtoull(head[1].c_str(), nullptr, 10), shared->size());
      auto piece = [this, shared, stopAt](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= stopAt) {
          while (pause(50)) {
          }
          return false;
        }
        if (offset > 0 && !pause(options.slowPieceDelayMs)) return false;
        // Pieces are cut short at stopAt, so the count sent is exactly stopAt.
        const std::size_t n = std::min(stopAt - offset, options.slowPieceBytes);
        return sink.write(shared->data() + offset, n);
      };
      if (mode == "trickle")
        res.set_content_provider(shared->size(), type,
                                 [piece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   return piece(offset, sink);
                                 });
      else
        res.set_chunked_content_provider(type, [piece](std::size_t offset, httplib::DataSink& sink) {
          return piece(offset, sink);
        });
    } else if (mode == "gzip") {
      // The file is sent compressed as the body itself, with no Content-Encoding, so a client
      // keeps the gzip bytes; the query parameter "type" replaces the default type.
      auto packed = std::make_shared<std::string>(gzipData(*shared));
      const std::string t = req.has_param("type") ? req.get_param_value("type") : "application/x-gzip";
      res.set_content(*packed, t);
    } else if (mode == "length") {
      // The signed number is added to the real size, floored at 0. With a 1000-byte file, "+50"
      // announces 1050 and the connection ends after 1000 bytes; "-100" announces 900.
      const long long delta = std::atoll(head[1].c_str());
      const long long announced = std::max<long long>(0, static_cast<long long>(shared->size()) + delta);
      res.set_content_provider(
          static_cast<std::size_t>(announced), type,
          [shared](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // More announced than there is: the body ends early and the
            // connection closes. Less announced: everything goes out anyway.
            if (offset >= shared->size()) return false;
            return sink.write(shared->data() + offset, shared->size() - offset);
          });
    } else if (mode == "drop") {
      // Announces the full size but sends only the first `keep` bytes, then returns false. With
      // keep 100 of 1000 bytes, the body stops at byte 100.
      const std::size_t keep = std::min<std::size_t>(std::strtoull(head[1].c_str(), nullptr, 10),
                                                     shared->size());
      res.set_content_provider(shared->size(), type,
                               [shared, keep](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset >= keep) return false;
                                 return sink.write(shared->data() + offset, keep - offset);
                               });
    } else if (mode == "huge-header") {
      const std::size_t bytes = std::strtoull(head[1].c_str(), nullptr, 10);
      // One header whose value is the given number of 'p' characters.
      res.set_header("X-Vantor-Padding", std::string(bytes, 'p'));
      res.set_content(*shared, type);
    } else if (mode == "disposition") {
      // The query parameter "param" names the parameter (filename by default), and "name" gives
      // its value.
      const std::string parameter = req.has_param("param") ? req.get_param_value("param") : "filename";
      res.set_header("Content-Disposition",
                     "attachment; " + parameter + "=\"" + req.get_param_value("name") + "\"");
      res.set_content(*shared, type);
    } else if (mode == "content-encoding") {
      // Marks the body as gzip encoded, so a client that decodes Content-Encoding gets the file's
      // original bytes.
      res.set_header("Content-Encoding", "gzip");
      res.set_content(gzipData(*shared), type);
    } else {
      notFound(res);
    }
  }

  DownloadServerOptions options;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  // 0 until start; -1 when a fixed port could not be bound.
  int port = 0;
  // stopMutex, stopCv and stopping are set by stop and watched by pause.
  std::mutex stopMutex;
  std::condition_variable stopCv;
  bool stopping = false;
  // Guards logged, which server threads append to and requests and countRequests read.
  mutable std::mutex logMutex;
  std::vector<LoggedRequest> logged;
};

DownloadServer::DownloadServer(DownloadServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
  // port_ is assigned only when start succeeds.
  if (impl_->start()) port_ = impl_->port;
}

// Stops and joins, ending any response that is still waiting.
DownloadServer::~DownloadServer() { impl_->stop(); }

std::string DownloadServer::baseUrl(const std::string& host) const {
  return std::string(impl_->options.tls ? "https://" : "http://") +
         (host.empty() ? impl_->options.host : host) + ":" + std::to_string(port_);
}

std::string DownloadServer::url(const std::string& path, const std::string& host) const {
  return baseUrl(host) + path;
}

std::vector<LoggedRequest> DownloadServer::requests() const {
  std::lock_guard<std::mutex> lock(impl_->logMutex);
  return impl_->logged;
}

// Counts logged requests whose target, query included, begins with prefix.
std::size_t DownloadServer::countRequests(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(impl_->logMutex);
  return static_cast<std::size_t>(std::count_if(
      impl_->logged.begin(), impl_->logged.end(),
      [&](const LoggedRequest& r) { return r.target.rfind(prefix, 0) == 0; }));
}

// The path is joined at compile time by string-literal concatenation with the configured folder.
std::string DownloadServer::demoCaCertificatePath() {
  return VANTOR_DEMO_PKI_DIR "/DEMO-KEYS-tls-ca.cert.pem";
}
std::string DownloadServer::demoOtherCaCertificatePath() {
  return VANTOR_DEMO_PKI_DIR "/DEMO-KEYS-tls-other-ca.cert.pem";
}
std::string DownloadServer::demoServerChainPath() {
  return VANTOR_DEMO_PKI_DIR "/DEMO-KEYS-tls-server.chain.pem";
}
std::string DownloadServer::demoServerKeyPath() {
  return VANTOR_DEMO_PKI_DIR "/DEMO-KEYS-tls-server.key.pem";
}

// A file that cannot be opened gives an empty string.
std::string DownloadServer::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ---------------------------------------------------------------------------

namespace {

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE,
// EINTR is retried, and any other failure returns false.
bool sendAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Tries each resolved address in turn and returns the first connected socket, or -1; the caller
// closes it.
int connectTo(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = res; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(res);
  return fd;
}

// Copies both ways until one side closes.
void pump(int a, int b, const std::atomic<bool>& stopping) {
  char buffer[64 * 1024];
  // The 100 ms poll timeout means the stop flag is checked at least that often.
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (!stopping) {
    const int rc = ::poll(fds, 2, 100);
    if (rc < 0 && errno != EINTR) return;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR are included so a closed or failed side is noticed: recv then returns
      // 0 or less and ends the pump.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      if (!sendAll(fds[1 - i].fd, buffer, static_cast<std::size_t>(n))) return;
    }
  }
}

// A TCP socket listening on 127.0.0.1 at a port the system picks, which is
// stored in `port`; -1 (and `port` untouched) when any step fails. The
// caller owns the descriptor.
int listenOnLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // sin_port stays 0, so bind picks a free port, which getsockname reads back.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

LoopbackListener::LoopbackListener(std::function<void(int client)> serve) : serve_(std::move(serve)) {
  listenFd_ = listenOnLoopback(port_);
  // No accept thread runs when listening failed.
  if (listenFd_ >= 0) acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The flag and the listening socket's shutdown stop the accept loop, which polls every 100 ms.
// Shutting down each client socket then wakes workers blocked in recv, so they can be joined
// before the listening socket is closed.
LoopbackListener::~LoopbackListener() {
  stopping_ = true;
  if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : workers_)
    if (t.joinable()) t.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

// Each client is recorded in openFds_ and given its own thread under the mutex, so the destructor
// can always reach it. Threads are joined only in the destructor.
void LoopbackListener::acceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    openFds_.push_back(client);
    workers_.emplace_back([this, client] {
      serve_(client);
      // The descriptor is removed and closed under the same lock as the destructor's shutdown
      // loop, so that loop only sees descriptors still open.
      std::lock_guard<std::mutex> lock(mutex_);
      std::erase(openFds_, client);
      ::close(client);
    });
  }
}

ConnectProxy::ConnectProxy() : listener_([this](int client) { handleClient(client); }) {}

ConnectProxy::~ConnectProxy() = default;

std::string ConnectProxy::proxyUrl() const { return "http://127.0.0.1:" + std::to_string(port()); }

// Each entry is a request line without its HTTP version, e.g. "CONNECT host:443".
std::vector<std::string> ConnectProxy::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void ConnectProxy::handleClient(int client) {
  // Read the request head.
  std::string head;
  char c;
  // Reads one byte at a time, stopping at the blank line or 16 KiB, so bytes after the head stay
  // in the socket for pump to forward.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
    const ssize_t n = ::recv(client, &c, 1, 0);
    if (n <= 0) return;
    head.push_back(c);
  }
  const std::string line = head.substr(0, head.find("\r\n"));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(line.substr(0, line.rfind(' ')));
  }
  std::istringstream ls(line);
  std::string method, target, version;
  ls >> method >> target >> version;
  if (method == "CONNECT") {
    const auto colon = target.rfind(':');
    const int upstream = connectTo(target.substr(0, colon), target.substr(colon + 1));
    if (upstream < 0) {
      // An unreachable upstream gets 502 with an empty body.
      const char* reply = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
      sendAll(client, reply, std::strlen(reply));
      return;
    }
    const char* ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    // Relays both ways until a side closes or the listener stops.
    if (sendAll(client, ok, std::strlen(ok))) pump(client, upstream, listener_.stopping());
    ::close(upstream);
    return;
  }
  // Absolute form: http://host[:port]/path
  if (target.rfind("http://", 0) != 0) return;
  const std::string rest = target.substr(7);
  const std::string authority = rest.substr(0, rest.find('/'));
  const std::string path = rest.find('/') == std::string::npos ? "/" : rest.substr(rest.find('/'));
  const auto colon = authority.rfind(':');
  const std::string host = colon == std::string::npos ? authority : authority.substr(0, colon);
  const std::string port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
  const int upstream = connectTo(host, port);
  if (upstream < 0) return;
  // Rewrites only the request line to origin form; the header lines are forwarded unchanged,
  // starting at the "\r\n" that ends the original line.
  const std::string forwarded = method + " " + path + " " + version + head.substr(line.size());
  if (sendAll(upstream, forwarded.data(), forwarded.size())) pump(client, upstream, listener_.stopping());
  ::close(upstream);
}

}  // namespace vantor::testing

namespace vantor::testing {

HostileServer::HostileServer(Mode mode, int trickleDelayMs)
    : mode_(mode), trickleDelayMs_(trickleDelayMs), listener_([this](int client) { serve(client); }) {}

HostileServer::~HostileServer() = default;

std::string HostileServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + path;
}

// Polls every 100 ms so a stop is noticed while reading the head. It gives up without replying
// when the head is incomplete, and requests_ counts only complete heads.
void HostileServer::serve(int client) {
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384 && !listener_.stopping()) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    if (::recv(client, &c, 1, 0) <= 0) return;
    head += c;
  }
  if (head.find("\r\n\r\n") == std::string::npos) return;
  ++requests_;
  switch (mode_) {
    // No reply; the listener then closes the connection.
    case Mode::Close:
      return;
    case Mode::EndlessHeader: {
      // 17 is the byte length of "HTTP/1.1 200 OK\r\n". After it, 100-byte padding fields follow
      // without end and the blank line never comes.
      if (!sendAll(client, "HTTP/1.1 200 OK\r\n", 17)) return;
      const std::string field = "X-Padding: " + std::string(100, 'p') + "\r\n";
      while (!listener_.stopping() && sendAll(client, field.data(), field.size())) {
      }
      return;
    }
    case Mode::Trickle: {
      // Announces a 1000-byte body and sends one byte per trickleDelayMs.
      const std::string status = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nContent-Type: application/pkix-crl\r\n\r\n";
      if (!sendAll(client, status.data(), status.size())) return;
      for (int i = 0; i < 1000 && !listener_.stopping(); ++i) {
        if (!sendAll(client, "x", 1)) return;
        // Sleeps in 20 ms steps so a stop ends the wait quickly; a delay of 0 or less sends with
        // no pause.
        for (int waited = 0; waited < trickleDelayMs_ && !listener_.stopping(); waited += 20)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return;
    }
  }
}

}  // namespace vantor::testing
