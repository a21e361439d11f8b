// The credential file on arbitrary bytes: the store opens with what it can use, or refuses the
// file with a CredentialStoreError; nothing else. A secret it reads can be written and read back.

#include "fuzz/fuzz_support.hpp"
#include "platform/desktop/file_credentials.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = dolvik::fuzz::scratch() / "credentials" / "credentials.json";
  dolvik::fuzz::write(file, dolvik::fuzz::text(data, size));
  try {
    dolvik::FileCredentialStore store(file);
    const auto password = store.get("password");
    if (password && store.set("password", *password) && store.get("password") != password) __builtin_trap();
  } catch (const dolvik::CredentialStoreError&) {
  }
  return 0;
}
