#pragma once
// The Linux credential store: a JSON object of key → secret in a file that only its owner can
// read or write.
//
// - The file never exists with wider permissions than 0600: each write creates a new file
//   under a temporary name with open(O_CREAT | O_EXCL, 0600), writes it, syncs it, renames it
//   over the old one and syncs the folder, so a reader (or a crash) sees the old file or the
//   new one, never a mix.
// - A file found with wider permissions at open is tightened to 0600 (its secrets may have
//   been seen already, but no longer can be); tightenedAtOpen() says so, for a warning.
//   A file owned by another user, a symbolic link or anything but a regular file is refused.
// - Secrets never appear in errors or logs: messages name the file and the key only.
//
// Main thread only. Holds "password" (the account) and "ftpPassword".

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/services/credentials.hpp"

namespace dolvik {

// The credential file cannot be used: unreadable, damaged, refused. Names the file.
class CredentialStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FileCredentialStore final : public CredentialStore {
 public:
  // Reads the file (absent: no secrets); throws CredentialStoreError when it cannot be used.
  explicit FileCredentialStore(std::filesystem::path path);

  [[nodiscard]] std::optional<std::string> get(std::string_view key) const override;
  bool set(std::string_view key, std::string_view value) override;
  bool erase(std::string_view key) override;

  // Why the last set or erase failed (file and system error, never a secret).
  [[nodiscard]] const std::string& lastError() const { return lastError_; }
  [[nodiscard]] bool tightenedAtOpen() const { return tightened_; }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  using Secrets = std::map<std::string, std::string, std::less<>>;
  bool save(const Secrets& secrets);
  void removeStaleTemporaries() const;

  std::filesystem::path path_;
  Secrets secrets_;
  std::string lastError_;
  bool tightened_ = false;
};

}  // namespace dolvik
