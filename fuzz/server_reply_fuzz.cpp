// The app's reading of account server replies on arbitrary text: the sign-in verdict, the
// country range, the counts and the photo-entry check never fail, and agree with one another.

#include "app/account/account_client.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dolvik::app::account;
  const std::string_view reply = dolvik::fuzz::text(data, size);
  const SignInVerdict verdict = readSignInReply(reply);
  if (verdict.signedIn != matches(signInReplyRows().back(), reply)) __builtin_trap();
  if (verdict.alertKeys.size() > signInReplyRows().size() - 1) __builtin_trap();
  for (const auto order : {CountryOrder::SignIn, CountryOrder::ReCheck}) {
    if (const auto country = countryOf(reply, order); country && country->empty()) __builtin_trap();
  }
  const std::int32_t count = readCount(reply);
  if (count != 0 && reply.empty()) __builtin_trap();
  if (photoEntryRecorded(reply) != (reply.find("Success") != std::string_view::npos)) __builtin_trap();
  (void)nextCount(count);
  return 0;
}
