#pragma once
// An HTTP/1.1 request read incrementally, as its bytes arrive, with hard limits: the server never
// holds more than the head limit plus the body limit for one request, and refuses as soon as a
// limit is passed rather than after buffering the excess.
//
// Anything a proxy in front of the server could read differently is refused: two different
// Content-Length values, Content-Length beside Transfer-Encoding, folded header lines, header
// lines without a colon or with a space before it, and bare CRs.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dolvik::account_server {

struct RequestLimits {
  std::size_t maxHeadBytes = 8 * 1024;  // request line, header lines and trailers
  std::size_t maxHeaders = 100;         // header and trailer lines
  std::size_t maxBodyBytes = 8 * 1024;  // after the chunked coding is removed
};

struct HttpRequest {
  std::string method;
  std::string target;  // as sent
  std::string path;    // the target without its query
  int minorVersion = 1;
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string body;

  // The value of the first header of that name (case-insensitive); empty when absent.
  [[nodiscard]] std::string header(std::string_view name) const;
  [[nodiscard]] bool expectsContinue() const;
};

class RequestReader {
 public:
  enum class State { kHead, kBody, kComplete, kFailed };

  explicit RequestReader(RequestLimits limits = {});

  // Takes the next bytes of the connection. Bytes after a complete request are ignored (the
  // server answers one request per connection).
  void feed(std::string_view bytes);

  [[nodiscard]] State state() const { return state_; }
  // Once the head is read: the method, path and headers are known, the body may still come.
  [[nodiscard]] bool headRead() const { return state_ == State::kBody || state_ == State::kComplete; }
  [[nodiscard]] bool bodyExpected() const { return chunked_ || contentLength_ > 0; }
  // kFailed: the status to answer (400, 413, 414, 431, 501, 505) and why.
  [[nodiscard]] int errorStatus() const { return errorStatus_; }
  [[nodiscard]] const std::string& errorMessage() const { return errorMessage_; }

  [[nodiscard]] const HttpRequest& request() const { return request_; }
  HttpRequest& request() { return request_; }

 private:
  enum class Chunk { kSize, kData, kDataEnd, kTrailer };

  void fail(int status, std::string message);
  void readHead();
  void readBody();
  bool takeLine(std::string& line, std::size_t longest, int tooLongStatus, const char* what);
  void headLine(std::string_view line);
  void finishHead();
  void chunkSizeLine(std::string_view line);
  void trailerLine(std::string_view line);

  RequestLimits limits_;
  State state_ = State::kHead;
  std::string pending_;        // bytes received and not yet parsed
  std::size_t headBytes_ = 0;  // of the head and trailers, counted against maxHeadBytes
  std::size_t lines_ = 0;      // header and trailer lines
  bool requestLineRead_ = false;
  bool chunked_ = false;
  Chunk chunk_ = Chunk::kSize;
  std::size_t remaining_ = 0;  // of the body or of the current chunk
  std::size_t contentLength_ = 0;
  int errorStatus_ = 0;
  std::string errorMessage_;
  HttpRequest request_;
};

}  // namespace dolvik::account_server
