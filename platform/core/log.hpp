#pragma once
// The platform log (what the app writes as plain lines, checked by scenario scripts) and
// the engine's own diagnostics (errors in scene data, failed tasks, unknown messages), kept
// apart so that one never disturbs checks on the other.

#include <functional>
#include <string>
#include <vector>

namespace dolvik {

class LineLog {
 public:
  using Sink = std::function<void(const std::string&)>;
  void write(std::string line);
  [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
  void clear() { lines_.clear(); }
  // Also hands every line to the sink (a console, a file).
  void setSink(Sink sink) { sink_ = std::move(sink); }
  [[nodiscard]] bool contains(const std::string& line) const;
  [[nodiscard]] std::size_t count(const std::string& line) const;
  [[nodiscard]] bool anyContains(const std::string& part) const;

 private:
  std::vector<std::string> lines_;
  Sink sink_;
};

}  // namespace dolvik
