// The main job's sign-in, as tools/demo.sh runs it: the account server program on a free
// loopback port with a fresh database, then dolvik-demo twice on the same data folder. The
// first run signs in through the form and walks the onboarding; the second enters by quick
// connection, and only the main scene's re-check reaches the server. The server's own log and
// records confirm what each run sent.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

using namespace std::chrono_literals;

using test::Child;
using test::closeInput;
using test::readFile;
using test::spawn;
using test::waitFor;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

struct Finished {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class DemoSignIn : public ::testing::Test {
 protected:
  void TearDown() override {
    if (server_.pid > 0) {
      ::kill(server_.pid, SIGTERM);
      waitFor(server_);
    }
  }

  // A program run to its end, with `input` on its standard input.
  Finished run(const std::string& program, const std::vector<std::string>& args, const std::string& input,
               const std::string& name) {
    const auto errFile = dir_.path() / (name + ".err");
    Child child = spawn(program, args, errFile);
    Finished r;
    if (child.pid <= 0) return r;
    if (!input.empty() && ::write(child.in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
      ADD_FAILURE() << "could not write to " << program;
    }
    closeInput(child);
    r.out = test::readAll(child.out);
    r.exitCode = waitFor(child);
    r.err = readFile(errFile);
    return r;
  }

  Finished demo(const std::string& input, const std::string& name) {
    return run(DOLVIK_DEMO_PROGRAM, {"--server", url_, "--data", (dir_.path() / "device").string(), "--user", kUser},
               input, name);
  }

  static constexpr const char* kUser = "demo.vendeur";
  const std::string password_ = "pâte à sel 42";
  test::TempDir dir_;
  std::string db_ = (dir_.path() / "accounts.db").string();
  Child server_;
  std::string url_;
};

TEST_F(DemoSignIn, AFirstSignInThroughTheFormThenQuickConnectionOnTheSameDevice) {
  const Finished added =
      run(DOLVIK_ACCOUNT_SERVER_PROGRAM, {"add-account", "--db", db_, "--user", kUser, "--range", "Germany"},
          password_ + "\n", "add");
  ASSERT_EQ(added.exitCode, 0) << added.err;

  server_ = spawn(DOLVIK_ACCOUNT_SERVER_PROGRAM, {"serve", "--db", db_, "--port", "0"}, dir_.path() / "serve.err");
  ASSERT_GT(server_.pid, 0);
  std::smatch m;
  const std::string listening = test::readLine(server_.out).value_or("");
  ASSERT_TRUE(std::regex_match(listening, m, std::regex("listening on (127\\.0\\.0\\.1:\\d+)"))) << listening;
  url_ = "http://" + m[1].str();

  // A fresh device: the form, with the password from standard input, then the onboarding.
  const Finished first = demo(password_ + "\n", "first");
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("entered 02_HALVANE_Dolvik by the sign-in form"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("step 4  01MenuIntro: pressed ButtonSeConnecter"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("server -> app  /admin/login2.php: 200 \"Successfully Logged Germany\""), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("scene 01_HALVANE_MenuFirstUse"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("gamme \"Germany\""), std::string::npos) << first.out;

  // The same device again, with nothing on standard input: the form would find no password.
  const Finished second = demo("", "second");
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_NE(second.out.find("entered 02_HALVANE_Dolvik by quick connection"), std::string::npos) << second.out;
  EXPECT_EQ(second.out.find("scene 01_HALVANE_MenuFirstUse"), std::string::npos) << second.out;
  // The menu asks the server nothing; the main scene's re-check signs in with what was stored.
  EXPECT_EQ(occurrences(second.out, "app -> server"), 1u) << second.out;
  EXPECT_NE(second.out.find("app -> server  POST /admin/login2.php Username=\"demo.vendeur\" Password=(not shown) "),
            std::string::npos)
      << second.out;
  EXPECT_NE(second.out.find("NBConnection=\"2\" NBPhoto=\"0\" Submit=\"\"\n"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("app log        Logged\n"), std::string::npos) << second.out;

  for (const Finished* r : {&first, &second}) {
    EXPECT_EQ(r->out.find(password_), std::string::npos);
    EXPECT_EQ(r->err.find(password_), std::string::npos);
  }

  ASSERT_EQ(::kill(server_.pid, SIGTERM), 0);
  EXPECT_EQ(waitFor(server_), 0);
  server_ = {};
  const std::string log = readFile(dir_.path() / "serve.err");
  // The form's sign-in, then the re-check's; nothing was refused.
  EXPECT_EQ(occurrences(log, "\"demo.vendeur\" signed in"), 2u) << log;
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
  // The account keeps the session count the re-check reported.
  const Finished listed = run(DOLVIK_ACCOUNT_SERVER_PROGRAM, {"list-accounts", "--db", db_}, "", "list");
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("demo.vendeur\tGermany\tactive\t-\t2\t0\t0\t-\t"), std::string::npos) << listed.out;
}

}  // namespace
}  // namespace dolvik
