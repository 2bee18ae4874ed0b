// The streaming URL download service: fetches one URL into a file and tells a
// delegate about every step, on the main thread's event loop. It runs over
// libcurl's multi interface, driven by the loop's socket and timer events (no
// thread of its own); each piece of the body is written to the file as it
// arrives.
//
// A transfer starts at once when it is made (UrlDownloadService::
// startDownload) and reports back, never from inside the call that made it,
// in this order:
//   willSendRequest        for the first request (no redirect response) and
//                          for every redirect hop; the delegate approves the
//                          hop by returning a request, each approved hop is
//                          sent as a new request; more hops than the service's
//                          limit fail the transfer with
//                          UrlErrorHTTPTooManyRedirects
//   didReceiveResponse     the final response: expected length (-1 when the
//                          server gives none), MIME type, HTTP status
//   shouldDecodeSourceDataOfMIMEType
//                          only for gzip-typed bodies; true stores the data
//                          inflated (zlib), false stores it as delivered
//   decideDestinationWithSuggestedFilename
//                          the delegate calls setDestination on the transfer;
//                          without a destination the transfer fails with
//                          UrlErrorCannotCreateFile
//   didCreateDestination   the path really created (it differs from the one
//                          asked for when that name was taken)
//   didReceiveDataOfLength the bytes received from the server, each time
//   downloadDidFinish      or didFailWithError: exactly one of them ends the
//                          transfer; nothing is called afterwards
// An HTTP response without a single header field, or with a header larger
// than kMaximumResponseHeaderBytes, fails the transfer with
// UrlErrorBadServerResponse before anything else is called for it (no
// response, no destination, no redirect). An HTTP status of 400 or more
// fails the transfer right after didReceiveResponse (the body is not read),
// before a destination is asked for. cancel() (or destroying the transfer)
// stops it with no further callbacks, also when called from a callback.
//
// Each address is asked exactly once: every request goes out on a new
// connection (none is reused, so nothing is sent again when a kept-alive
// connection turns out closed), over HTTP/1.1, and a failure of any kind ends
// the transfer; no hop is retried.
//
// Requests go out with "Accept-Encoding: identity". A body that arrives with
// Content-Encoding gzip (or deflate) anyway is stored decoded, as the
// platform's loading service does; another content coding fails the transfer
// with UrlErrorCannotDecodeContentData. Apart from that a gzip-typed body is
// decoded only when the delegate says so.
//
// Bounds on what a server can make the client hold or write (each ends the
// transfer with the code named):
//   kMaximumResponseHeaderBytes  the status line and fields of one response
//                                 (UrlErrorBadServerResponse)
//   UrlRequest::maximumContentLength  the bytes written to the file; an
//                                 announced length above it fails before a
//                                 file is made (UrlErrorDataLengthExceedsMaximum)
//   kMaximumDecodedBytes, kMaximumDecodeRatio  what inflating may produce
//                                 (UrlErrorDataLengthExceedsMaximum)
//   UrlDownloadOptions::lowSpeedBytes / lowSpeedSeconds  a body trickling in
//                                 slower than that (UrlErrorTimedOut)
//   UrlRequest::timeoutInterval   no progress at all (UrlErrorTimedOut)
// Memory stays flat whatever the server sends: a piece of the body is
// written out before the next is read.
//
// Files are created exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600), so a
// name planted as a symbolic link is never followed. When the destination's
// name exists and overwriting is refused, "-1", "-2", ... is put before the
// extension ("installer.p7" becomes "installer-1.p7"). A transfer that fails
// or is cancelled after its file was created leaves the partial file where
// it is: whoever asked for the destination removes it (the downloader keeps
// every path it was told about for that). A suggested file name never holds
// "/" and never begins with a dot (a server cannot name a hidden file such
// as a shell's start-up file).
//
// HTTPS needs TLS 1.2 or later and trusts the system's certificate store
// (/etc/ssl/certs); no call switches certificate checks off. Proxies come
// from https_proxy / http_proxy (lower case first, then upper case), else
// all_proxy / ALL_PROXY, with no_proxy naming the hosts reached directly;
// user and password in the proxy's address are used for it.
//
// Main thread only; needs an application object (platform/application.h)
// and its running event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform {

// The domain of every failure this service reports, with the codes below.
inline constexpr char UrlErrorDomain[] = "URLErrorDomain";

enum UrlErrorCode : int {
  UrlErrorUnknown = -1,
  UrlErrorCancelled = -999,
  UrlErrorBadURL = -1000,
  UrlErrorTimedOut = -1001,
  UrlErrorUnsupportedURL = -1002,
  UrlErrorCannotFindHost = -1003,
  UrlErrorCannotConnectToHost = -1004,
  UrlErrorNetworkConnectionLost = -1005,
  UrlErrorHTTPTooManyRedirects = -1007,
  UrlErrorResourceUnavailable = -1008,
  UrlErrorBadServerResponse = -1011,  // an HTTP error other than 404 and 410
  UrlErrorUserAuthenticationRequired = -1013,
  UrlErrorCannotDecodeContentData = -1016,
  UrlErrorFileDoesNotExist = -1100,  // HTTP 404 and 410, a missing file: URL
  UrlErrorNoPermissionsToReadFile = -1102,
  UrlErrorDataLengthExceedsMaximum = -1103,
  UrlErrorSecureConnectionFailed = -1200,
  UrlErrorServerCertificateHasBadDate = -1201,
  UrlErrorServerCertificateUntrusted = -1202,
  UrlErrorServerCertificateNotYetValid = -1204,
  UrlErrorCannotCreateFile = -3000,
  UrlErrorCannotWriteToFile = -3003,
  UrlErrorDownloadDecodingFailedMidStream = -3006,
  UrlErrorDownloadDecodingFailedToComplete = -3007,
};

// The readable description the service gives a code ("The request timed
// out." for -1001, ...). Never empty.
std::string localizedDescriptionForUrlError(int code);

// An Error of UrlErrorDomain with `code` and its description.
Error makeUrlError(int code);

enum class UrlRequestCachePolicy : unsigned {
  UseProtocolCachePolicy = 0,
  ReloadIgnoringLocalCacheData = 1,  // always from the server
};

struct UrlRequest {
  std::string url;  // absolute, as absoluteUrlString gives it
  UrlRequestCachePolicy cachePolicy = UrlRequestCachePolicy::UseProtocolCachePolicy;
  // Seconds without any progress (no connection, no data) after which the
  // transfer fails with UrlErrorTimedOut.
  double timeoutInterval = 60.0;
  // The most bytes the file may receive (after decoding), or -1 for no
  // bound; more fails the transfer with UrlErrorDataLengthExceedsMaximum.
  std::int64_t maximumContentLength = -1;
};

// The total size of one response's status line and header fields. Real
// servers send a few KiB; a server streaming fields without end is cut off
// here instead of filling memory.
inline constexpr std::size_t kMaximumResponseHeaderBytes = 256 * 1024;
// Inflating a gzip body may produce at most this many bytes, whatever the
// request's own bound: a 1 MiB "bomb" would otherwise fill the disk with
// a gigabyte.
inline constexpr std::int64_t kMaximumDecodedBytes = std::int64_t{4} << 30;
// ... and at most this many times the bytes that came over the wire, once
// past the first kDecodeRatioAllowance bytes (small texts compress far
// better than anything worth downloading). Installers, signatures and
// revocation lists shrink by a few times at most; deflate tops out near
// 1000:1, which is what a bomb uses.
inline constexpr std::int64_t kMaximumDecodeRatio = 64;
inline constexpr std::int64_t kDecodeRatioAllowance = 1 << 20;

// The absolute, encoded form of `text` as a URL ("HTTPS://Host/a" gives
// "https://host/a"), or none when `text` is not an absolute URL (no scheme,
// or it does not parse strictly: a blank in it, for instance).
std::optional<std::string> absoluteUrlString(const std::string& text);

struct UrlResponse {
  std::string url;                      // the address that answered
  std::int64_t expectedContentLength = -1;  // -1: the response gives no length
  std::string mimeType;                 // lower case, without parameters;
                                        // "application/octet-stream" when none
  int statusCode = 0;                   // HTTP status; 0 for file: URLs
  std::string suggestedFilename;        // from Content-Disposition, else the
                                        // last path component; never empty,
                                        // never holds "/"
};

class UrlDownload;

// The delegate of a transfer. Every method has a harmless default; the
// delegate is not owned and must outlive the transfers it serves (or cancel
// them first).
class UrlDownloadDelegate {
 public:
  virtual ~UrlDownloadDelegate() = default;
  // Returns the request to send (normally `request` itself), or none to
  // refuse it: the transfer then fails with UrlErrorCancelled.
  // `redirectResponse` is null for the first request.
  virtual std::optional<UrlRequest> willSendRequest(UrlDownload& download, const UrlRequest& request,
                                                    const UrlResponse* redirectResponse) {
    return request;
  }
  virtual void didReceiveResponse(UrlDownload& download, const UrlResponse& response) {}
  virtual void decideDestinationWithSuggestedFilename(UrlDownload& download,
                                                      const std::string& filename) {}
  virtual void didCreateDestination(UrlDownload& download, const std::string& path) {}
  virtual void didReceiveDataOfLength(UrlDownload& download, std::uint64_t length) {}
  virtual bool shouldDecodeSourceDataOfMIMEType(UrlDownload& download,
                                                const std::string& mimeType) {
    return false;
  }
  virtual void downloadDidFinish(UrlDownload& download) {}
  virtual void didFailWithError(UrlDownload& download, const Error& error) {}
};

// One transfer. Owned by whoever started it; destroying it cancels it.
class UrlDownload {
 public:
  virtual ~UrlDownload() = default;
  UrlDownload(const UrlDownload&) = delete;
  UrlDownload& operator=(const UrlDownload&) = delete;

  // Only meaningful from decideDestinationWithSuggestedFilename: the file to
  // create. With `allowOverwrite` an existing entry of that name (a link
  // itself, never its target) is replaced; without, a unique name is chosen.
  virtual void setDestination(const std::string& path, bool allowOverwrite) = 0;

  // Stops the transfer; no callback follows, also when called from inside
  // one. A second call does nothing.
  virtual void cancel() = 0;

  // The request as made (before any redirect).
  virtual const UrlRequest& request() const = 0;

 protected:
  UrlDownload() = default;
};

struct UrlDownloadOptions {
  // Certificates (PEM text, one or more) trusted in addition to the system
  // store; tests use it for their own authority. It adds trust, it never
  // removes a check.
  std::vector<std::string> additionalTrustedCertificatesPem;
  // Redirect hops followed before UrlErrorHTTPTooManyRedirects.
  int maximumRedirects = 16;
  // The low-speed rule: fewer than lowSpeedBytes in any lowSpeedSeconds
  // ends the transfer with UrlErrorTimedOut, so a server sending a byte now
  // and then cannot hold the program for hours (the idle timeout of the
  // request never trips for it). 0 seconds switches the rule off.
  long lowSpeedBytes = 1024;
  long lowSpeedSeconds = 60;
};

// A service lives as long as the transfers it made (they share it). The
// first service made loads the GUI module, which does the transfers.
class UrlDownloadService {
 public:
  // The process's service: the system store only, default options.
  static std::shared_ptr<UrlDownloadService> sharedService();
  // A service of its own (tests: extra trust anchors).
  static std::shared_ptr<UrlDownloadService> create(UrlDownloadOptions options);

  virtual ~UrlDownloadService() = default;
  UrlDownloadService(const UrlDownloadService&) = delete;
  UrlDownloadService& operator=(const UrlDownloadService&) = delete;

  // Starts fetching `request` for `delegate` (not owned). Returns the
  // transfer, or null when no transfer can be made: the URL is not an
  // absolute URL, or there is no application object. Any other problem (an
  // unsupported scheme included) is reported later through didFailWithError.
  virtual std::unique_ptr<UrlDownload> startDownload(const UrlRequest& request,
                                                     UrlDownloadDelegate* delegate) = 0;

 protected:
  UrlDownloadService() = default;
};

}  // namespace platform
