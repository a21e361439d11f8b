/*
 * Stores written lines in order and searches them by exact match or substring, passing each new
 * line to a sink if one is set.
 */
#include "platform/core/log.hpp"

#include <algorithm>

namespace dolvik {

void LineLog::write(std::string line) {
  // The sink must run first: the move below empties the string.
  if (sink_) sink_(line);
  lines_.push_back(std::move(line));
}

bool LineLog::contains(const std::string& line) const {
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

std::size_t LineLog::count(const std::string& line) const {
  return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
}

bool LineLog::anyContains(const std::string& part) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

}  // namespace dolvik
