// The descriptions of the download service's error codes: plain text, so
// that a failure can be described without the module that does downloads.
#include "platform/url_download.h"

namespace platform {

// Each known download error code gets one fixed sentence. Any code without a case of its own falls
// to the default text, zero and negative numbers included, so callers need no range check before
// asking.
std::string localizedDescriptionForUrlError(int code) {
  switch (code) {
    case UrlErrorCancelled: return "The transfer was cancelled.";
    case UrlErrorBadURL: return "The address is not a valid URL.";
    case UrlErrorTimedOut: return "The request timed out.";
    case UrlErrorUnsupportedURL: return "The address uses a scheme that cannot be downloaded.";
    case UrlErrorCannotFindHost: return "A server with the specified host name could not be found.";
    case UrlErrorCannotConnectToHost: return "Could not connect to the server.";
    case UrlErrorNetworkConnectionLost: return "The network connection was lost.";
    case UrlErrorHTTPTooManyRedirects: return "The server redirected the request too many times.";
    case UrlErrorResourceUnavailable: return "The resource is not available.";
    case UrlErrorBadServerResponse: return "The server returned an error or an unreadable response.";
    case UrlErrorUserAuthenticationRequired: return "The server or proxy requires authentication.";
    case UrlErrorCannotDecodeContentData: return "The downloaded data could not be decoded.";
    case UrlErrorFileDoesNotExist: return "The requested file was not found on the server.";
    case UrlErrorNoPermissionsToReadFile: return "The file cannot be read.";
    case UrlErrorDataLengthExceedsMaximum: return "The download is larger than allowed.";
    case UrlErrorSecureConnectionFailed: return "A secure connection to the server could not be made.";
    // Expired certificates and certificates not yet in force both arrive under this code; the
    // separate NotYetValid code below has a sentence of its own.
    case UrlErrorServerCertificateHasBadDate:
      return "The server's certificate has expired or is not valid at this time.";
    case UrlErrorServerCertificateUntrusted:
      return "The server's certificate is not trusted; the server may not be the one it claims to be.";
    case UrlErrorServerCertificateNotYetValid: return "The server's certificate is not yet valid.";
    case UrlErrorCannotCreateFile: return "The download file could not be created.";
    case UrlErrorCannotWriteToFile: return "The download file could not be written.";
    // The two decoding codes tell apart gzip data that turns invalid partway through from gzip
    // data that simply stops before its end.
    case UrlErrorDownloadDecodingFailedMidStream: return "The downloaded data is not valid gzip data.";
    case UrlErrorDownloadDecodingFailedToComplete:
      return "The downloaded gzip data ended before it was complete.";
    // A code added to the download module without a case here still yields a readable sentence
    // instead of an empty one.
    default: return "The download failed for an unknown reason.";
  }
}

// The description always comes from the table above, so an Error's code and its text cannot
// disagree.
Error makeUrlError(int code) { return Error{UrlErrorDomain, code, localizedDescriptionForUrlError(code)}; }

}  // namespace platform
