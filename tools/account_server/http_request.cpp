/*
 * Parses one request as a state machine that can pause at any byte and go on with the next feed().
 * Bytes gather in pending_; takeLine() cuts whole lines from it for the head, the chunk frames and
 * the trailer, while body data is moved over directly. The blank line after the headers leads to
 * finishHead(), which settles how the body is framed and whether readBody() has work to do. Errors
 * go through fail(), whose kFailed state stops the read loops, so a helper that fails relies on
 * its caller's loop testing state_ again.
 */
#include "tools/account_server/http_request.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace dolvik::account_server {

namespace {

// A chunk-size line with its extensions; the extensions are ignored.
constexpr std::size_t kLongestChunkLine = 1024;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// RFC 9110 token characters: what a method or a header name may be made of.
bool isToken(std::string_view s) {
  static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  // An empty string is no token, and neither is one with a space in it, which is how "Name :
  // value" and ": value" are refused.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || kSpecials.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

template <typename F>
void forEachListElement(std::string_view list, F&& f) {
  // Empty elements are passed over, so "5, ,6" calls f with "5" and "6", and a list of nothing but
  // commas does not call it.
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view element = trim(list.substr(0, comma));
    if (!element.empty()) f(element);
    if (comma == std::string_view::npos) return;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return {};
}

bool HttpRequest::expectsContinue() const { return minorVersion >= 1 && iequals(header("Expect"), "100-continue"); }

RequestReader::RequestReader(RequestLimits limits) : limits_(limits) {}

void RequestReader::fail(int status, std::string message) {
  state_ = State::kFailed;
  errorStatus_ = status;
  errorMessage_ = std::move(message);
  pending_.clear();
}

void RequestReader::feed(std::string_view bytes) {
  if (state_ == State::kComplete || state_ == State::kFailed) return;
  pending_.append(bytes);
  // Two separate tests rather than an else: the bytes that end the head may already carry the
  // start of the body.
  if (state_ == State::kHead) readHead();
  if (state_ == State::kBody) readBody();
}

// One line of the head or of a chunk frame, without its CRLF (a bare LF ends a line too). False
// when the line is not complete yet or a limit is passed.
bool RequestReader::takeLine(std::string& line, std::size_t longest, int tooLongStatus, const char* what) {
  const std::size_t end = pending_.find('\n');
  if (end == std::string::npos) {
    // The limit applies to an unfinished line too, so a sender that never sends a LF cannot make
    // pending_ grow without end.
    if (pending_.size() > longest) fail(tooLongStatus, std::string(what) + " is too long");
    return false;
  }
  // The LF counts towards the limit: with longest = 10, a LF at index 9 passes and one at index 10
  // fails.
  if (end + 1 > longest) {
    fail(tooLongStatus, std::string(what) + " is too long");
    return false;
  }
  line.assign(pending_, 0, end);
  pending_.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // One CR before the LF was removed above, so "a\r\r\n" still holds a CR here and is refused.
  if (line.find('\r') != std::string::npos) {
    fail(400, "a bare CR in a line");
    return false;
  }
  return true;
}

void RequestReader::readHead() {
  std::string line;
  while (state_ == State::kHead) {
    // What is left of the head's budget; the min keeps the unsigned subtraction from wrapping
    // round to a huge allowance.
    const std::size_t left = limits_.maxHeadBytes - std::min(headBytes_, limits_.maxHeadBytes);
    const std::size_t before = pending_.size();
    if (!takeLine(line, left, requestLineRead_ ? 431 : 414, requestLineRead_ ? "the head" : "the request line")) {
      return;
    }
    // Counted by what left pending_, so line endings and blank lines before the request line use
    // up the budget as well.
    headBytes_ += before - pending_.size();
    headLine(line);
  }
}

void RequestReader::headLine(std::string_view line) {
  if (!requestLineRead_) {
    if (line.empty()) return;  // a CRLF before the request line, which clients may send
    const std::size_t first = line.find(' ');
    // Exactly two spaces are required: "GET /a b HTTP/1.1" has a third and is refused, not read as
    // a target with a space.
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
      return fail(400, "the request line is not METHOD TARGET VERSION");
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (!isToken(method)) return fail(400, "the method is not a token");
    if (target.empty() || target.front() != '/' ||
        std::any_of(target.begin(), target.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; })) {
      return fail(400, "the target is not a path");
    }
    if (version == "HTTP/1.1" || version == "HTTP/1.0") {
      request_.minorVersion = version.back() - '0';
    } else if (version.size() == 8 && version.substr(0, 5) == "HTTP/" && std::isdigit(version[5]) &&
               version[6] == '.' && std::isdigit(version[7])) {
      return fail(505, "only HTTP/1.0 and HTTP/1.1 are served");
    } else {
      return fail(400, "the version is not HTTP/1.x");
    }
    request_.method = method;
    request_.target = target;
    request_.path = target.substr(0, target.find('?'));
    requestLineRead_ = true;
    return;
  }
  if (line.empty()) return finishHead();
  if (line.front() == ' ' || line.front() == '\t') return fail(400, "a folded header line");
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return fail(400, "a header line without a colon");
  const std::string_view name = line.substr(0, colon);
  if (!isToken(name)) return fail(400, "a header name that is not a token");
  const std::string_view value = trim(line.substr(colon + 1));
  if (std::any_of(value.begin(), value.end(), [](unsigned char c) { return (c < ' ' && c != '\t') || c == 0x7F; })) {
    return fail(400, "a control character in a header value");
  }
  if (++lines_ > limits_.maxHeaders) return fail(431, "more than " + std::to_string(limits_.maxHeaders) + " headers");
  request_.headers.emplace_back(name, value);
}

void RequestReader::finishHead() {
  bool haveLength = false;
  bool huge = false;
  bool differ = false;
  bool malformed = false;
  std::uint64_t length = 0;
  std::vector<std::string> codings;
  // Goes through the whole list because header() would return the first match and hide a second,
  // conflicting one. The findings are gathered as flags and judged after the loop, so the answer
  // does not depend on the order of the headers.
  for (const auto& [name, value] : request_.headers) {
    if (iequals(name, "Content-Length")) {
      bool any = false;
      forEachListElement(value, [&](std::string_view element) {
        any = true;
        if (!isDigits(element)) {
          malformed = true;
          return;
        }
        // Leading zeros go, but one digit stays: "0042" becomes "42", and for "000" the search
        // gives npos, so the min removes two and leaves "0". Without this, zeros would count
        // towards the length test below.
        element.remove_prefix(std::min(element.find_first_not_of('0'), element.size() - 1));
        // Fifteen decimal digits fit in 64 bits, so stoull below cannot overflow and throw.
        if (element.size() > 15) {
          huge = true;  // no body the server takes comes near this
          return;
        }
        const std::uint64_t v = std::stoull(std::string(element));
        // Repeats that agree are accepted: "5, 05" is one length of 5, while "5, 6" is refused.
        if (haveLength && v != length) differ = true;
        length = v;
        haveLength = true;
      });
      if (!any) malformed = true;
    } else if (iequals(name, "Transfer-Encoding")) {
      forEachListElement(value, [&](std::string_view element) { codings.push_back(lower(element)); });
    }
  }
  if (malformed) return fail(400, "a Content-Length that is not a decimal number");
  if (differ) return fail(400, "two different Content-Length values");
  if (!codings.empty()) {
    if (haveLength || huge) return fail(400, "Content-Length beside Transfer-Encoding");
    if (request_.minorVersion == 0) return fail(400, "Transfer-Encoding in an HTTP/1.0 request");
    // Only a final chunked coding shows where a request body ends. So "gzip" alone gets 400,
    // whereas "gzip, chunked" has a clear end and gets 501 further down.
    if (codings.back() != "chunked") return fail(400, "a request body whose last coding is not chunked");
    if (std::count(codings.begin(), codings.end(), "chunked") > 1) return fail(400, "the chunked coding given twice");
    if (codings.size() > 1) return fail(501, "only the chunked transfer coding is understood");
    chunked_ = true;
  }
  if (huge || length > limits_.maxBodyBytes) {
    return fail(413, "the body may have at most " + std::to_string(limits_.maxBodyBytes) + " bytes");
  }
  contentLength_ = static_cast<std::size_t>(length);
  remaining_ = contentLength_;
  // Needs chunked_ and contentLength_ to be set first. A request with neither, or with a length of
  // 0, is complete here and never enters kBody.
  state_ = bodyExpected() ? State::kBody : State::kComplete;
}

void RequestReader::readBody() {
  if (!chunked_) {
    // Takes no more than the announced length; surplus bytes stay in pending_ and are not parsed.
    const std::size_t n = std::min(remaining_, pending_.size());
    request_.body.append(pending_, 0, n);
    pending_.erase(0, n);
    remaining_ -= n;
    if (remaining_ == 0) state_ = State::kComplete;
    return;
  }
  std::string line;
  while (state_ == State::kBody) {
    // "3\r\nabc\r\n0\r\n\r\n" runs kSize (remaining_ = 3), kData, kDataEnd, kSize (0), kTrailer,
    // and the empty line there completes the request. Each step either uses up input, changes
    // chunk_ or returns, so the loop cannot spin.
    switch (chunk_) {
      case Chunk::kSize:
        if (!takeLine(line, kLongestChunkLine, 400, "a chunk-size line")) return;
        chunkSizeLine(line);
        break;
      case Chunk::kData: {
        if (pending_.empty()) return;
        const std::size_t n = std::min(remaining_, pending_.size());
        request_.body.append(pending_, 0, n);
        pending_.erase(0, n);
        remaining_ -= n;
        if (remaining_ == 0) chunk_ = Chunk::kDataEnd;
        break;
      }
      case Chunk::kDataEnd:
        if (!takeLine(line, kLongestChunkLine, 400, "the end of a chunk")) return;
        // The CRLF after the data must follow at once; with size 3 and data "abcd", the line read
        // here is "d".
        if (!line.empty()) return fail(400, "a chunk longer than its size");
        chunk_ = Chunk::kSize;
        break;
      case Chunk::kTrailer: {
        // Trailers draw on the same headBytes_ budget as the head, so they get what the head left
        // over.
        const std::size_t left = limits_.maxHeadBytes - std::min(headBytes_, limits_.maxHeadBytes);
        const std::size_t before = pending_.size();
        if (!takeLine(line, left, 431, "the trailer")) return;
        headBytes_ += before - pending_.size();
        trailerLine(line);
        break;
      }
    }
  }
}

void RequestReader::chunkSizeLine(std::string_view line) {
  // "1A;name=x" is cut to "1A", a chunk of 26 bytes.
  std::string_view digits = line.substr(0, line.find_first_of("; \t"));
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
    return fail(400, "a chunk size that is not hexadecimal");
  }
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
  // Cannot wrap below zero, as each earlier chunk was checked against the room before its data was
  // appended.
  const std::size_t room = limits_.maxBodyBytes - request_.body.size();
  // Refused on the announced size, before any of the chunk is read.
  if (digits.size() > 8 || std::stoull(std::string(digits), nullptr, 16) > room) {
    return fail(413, "the body may have at most " + std::to_string(limits_.maxBodyBytes) + " bytes");
  }
  remaining_ = static_cast<std::size_t>(std::stoull(std::string(digits), nullptr, 16));
  chunk_ = remaining_ == 0 ? Chunk::kTrailer : Chunk::kData;
}

void RequestReader::trailerLine(std::string_view line) {
  if (line.empty()) {
    state_ = State::kComplete;
    return;
  }
  // Trailer fields are read for their limits and dropped: none of them is used.
  if (line.front() == ' ' || line.front() == '\t') return fail(400, "a folded trailer line");
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return fail(400, "a malformed trailer line");
  // Continues the count of the header lines: after 98 headers with a limit of 100, the third
  // trailer line is refused.
  if (++lines_ > limits_.maxHeaders) return fail(431, "more than " + std::to_string(limits_.maxHeaders) + " headers");
}

}  // namespace dolvik::account_server
