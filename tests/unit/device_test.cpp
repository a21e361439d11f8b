#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/codecs/image_codec.hpp"
#include "platform/desktop/desktop_url_opener.hpp"
#include "platform/desktop/gallery_files.hpp"
#include "platform/headless/headless_device.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/services.hpp"
#include "support/script_session.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

namespace fs = std::filesystem;

using test::readFile;

// Reads through the text helper and copies every char into an unsigned byte, the form the image
// decoder takes.
std::vector<std::uint8_t> readBytes(const fs::path& p) {
  std::string s = readFile(p);
  return {s.begin(), s.end()};
}

// Byte i holds i * 7 modulo 256, so byte 37 is 259 - 256 = 3. As 7 is odd, values repeat only
// after 256 bytes, and a shifted row or swapped channel shows up in a comparison.
std::shared_ptr<Texture> gradient(int w, int h) {
  auto t = std::make_shared<Texture>(w, h, TextureFormat::RGB24, false);
  for (std::size_t i = 0; i < t->pixels.size(); ++i) t->pixels[i] = static_cast<std::uint8_t>(i * 7);
  return t;
}

// ------------------------------------------------------------------ URL opener

TEST(DeviceUrlOpener, AllowsOnlyWebMailAndPhoneAddresses) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // The refusals fall into groups: a scheme outside the list, something before the scheme, nothing
  // after it, a missing host, and control characters anywhere in the address. Schemes compare
  // without regard to case, and raw UTF-8 is accepted as long as it does not encode a control
  // character.
  const Case cases[] = {
      {"http://example.com", true},
      {"https://example.com/a?b=c#d", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:sales@example.com?subject=Hi%20there", true},
      {"tel:+33123456789", true},
      {"https://example.com/a b;c$(x)", true},  // odd but harmless: it travels as one argument
      {"https://example.com/caf\xc3\xa9", true},
      {"", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<script>x</script>", false},
      {"ftp://example.com", false},
      {"  http://x", false},
      {"-http://x", false},
      {"http:", false},
      {"http:example.com", false},
      {"https:///etc/passwd", false},
      {"mailto:", false},
      {"tel:", false},
      {"example.com", false},
      {"https://example.com/\nX-Header: y", false},
      {"https://example.com/\r", false},
      {"https://example.com/\t", false},
      {"https://example.com/\x1b[2J", false},
      {"https://example.com/\x7f", false},
      {"https://example.com/\xc2\x85", false},  // NEL, a C1 control
  };
  for (const Case& c : cases) EXPECT_EQ(UrlOpener::allowed(c.url), c.allowed) << '"' << c.url << '"';
  // The length is given because a plain C string would end at the zero byte. The address proper
  // has 20 characters, so 21 takes in the zero and leaves out the x.
  EXPECT_FALSE(UrlOpener::allowed(std::string_view("https://example.com/\0x", 21)));
}

// A stand-in for xdg-open that writes down its arguments and where its standard streams go.
class FakeOpener {
 public:
  // `watchFd`: a descriptor of the test whose presence in the child is written down too.
  FakeOpener(const test::TempDir& dir, int watchFd) : dir_(dir.path()), script_(dir.path() / "fake-open") {
    // The record is the argument count, each argument in brackets, the targets of descriptors 0 to
    // 2, then the target of watchFd, which adds no line when that descriptor is closed. $$ stays
    // the script's own process id inside $(...), so the pipe of the substitution is not what gets
    // listed. Writing to a temporary name and renaming it means argv never exists half written.
    // The stream is a temporary that closes at the semicolon, which matters because Linux refuses
    // to execute a file still open for writing.
    std::ofstream(script_) << "#!/bin/sh\n"
                              "out='"
                           << (dir_ / "argv").string()
                           << "'\n"
                              "fds=\"$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\"\n"
                              "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
                              "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out.tmp\"; done\n"
                              "printf '%s\\n' \"$fds\" >> \"$out.tmp\"\n"
                              "readlink /proc/$$/fd/"
                           << watchFd
                           << " >> \"$out.tmp\"\n"
                              "mv \"$out.tmp\" \"$out\"\n";
    // A newly written file has no execute bit, and without one the opener could not start the
    // script.
    fs::permissions(script_, fs::perms::owner_all);
  }
  [[nodiscard]] std::string program() const { return script_.string(); }
  // The file appears when the script reaches its last command, so call this after the child has
  // been reaped.
  [[nodiscard]] std::string recorded() const { return readFile(dir_ / "argv"); }

 private:
  fs::path dir_, script_;
};

// The child runs on its own; this waits for it by reaping (polling), as frames would.
template <class Reap>
bool reapAll(const DesktopUrlOpener& opener, Reap reap) {
  // Gives up after 2000 rounds of 5 ms, about 10 seconds, so a child that hangs fails the test
  // instead of blocking it.
  for (int i = 0; i < 2000 && opener.running() > 0; ++i) {
    reap();
    // Checked again after reaping so that the round which collects the last child does not sleep
    // for nothing.
    if (opener.running() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return opener.running() == 0;
}

TEST(DeviceUrlOpener, HandsTheAddressOverAsOneArgumentWithNoShellAndNoInheritedFiles) {
  test::TempDir dir;
  // A file the app has open (without close-on-exec) must not reach the opener.
  const fs::path secret = dir.path() / "secret";
  std::ofstream(secret) << "x";
  // Opened without O_CLOEXEC on purpose: such a descriptor survives exec unless the opener closes
  // it, which is what the script's last readlink would reveal.
  const int fd = ::open(secret.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  FakeOpener fake(dir, fd);
  // Each of the three touch commands would create its own marker file if a shell parsed the
  // address: one after a semicolon, one in $(...), one in backticks. The tail adds unbalanced
  // quotes and a pipe, which would also upset a shell.
  const std::string url = "https://example.invalid/a b;touch " + (dir.path() / "semicolon").string() + "&x=$(touch " +
                          (dir.path() / "dollar").string() + ")`touch " + (dir.path() / "backtick").string() + "`'\"|";

  Services services;
  auto opener = provideDesktopUrlOpener(services, fake.program());
  // The provider must register the very object it returns, under the interface type that app code
  // asks for.
  ASSERT_EQ(services.find<UrlOpener>(), opener.get());
  EXPECT_TRUE(services.find<UrlOpener>()->open(url));
  // A child counts as running until it is reaped, and no pump has happened yet, so this does not
  // depend on how fast the script finishes.
  EXPECT_EQ(opener->running(), 1u);
  // Reaping goes through the services' pump, not a direct call on the opener, so this also shows
  // that the opener is hooked into it.
  EXPECT_TRUE(reapAll(*opener, [&] { services.pump(); }));
  ::close(fd);

  // One argument, the address unchanged, and three standard streams on /dev/null. Nothing follows
  // the third, which proves that the watched descriptor was not open in the child.
  EXPECT_EQ(fake.recorded(), "1\n[" + url + "]\n/dev/null\n/dev/null\n/dev/null\n");
  for (const char* marker : {"semicolon", "dollar", "backtick"})
    EXPECT_FALSE(fs::exists(dir.path() / marker)) << marker;
}

TEST(DeviceUrlOpener, StartsNothingForARefusedAddressAndReportsAMissingProgram) {
  test::TempDir dir;
  // The watched descriptor is irrelevant here, as this script is never meant to run.
  FakeOpener fake(dir, 0);
  DesktopUrlOpener opener(fake.program());
  EXPECT_FALSE(opener.open("javascript:alert(1)"));
  EXPECT_FALSE(opener.open("file:///etc/passwd"));
  EXPECT_EQ(opener.running(), 0u);

  // A path with slashes is executed directly, while the bare name further down has to be looked up
  // on PATH. Both failures must come back from open() itself and leave no child counted.
  DesktopUrlOpener missing((dir.path() / "no-such-opener").string());
  EXPECT_FALSE(missing.open("https://example.invalid"));
  EXPECT_EQ(missing.running(), 0u);
  DesktopUrlOpener notOnPath("dolvik-no-such-opener-anywhere");
  EXPECT_FALSE(notOnPath.open("https://example.invalid"));
}

// ------------------------------------------------------------------ file gallery

TEST(DeviceFileGallery, SanitisesTitlesIntoNamesThatStayInTheFolder) {
  struct Case {
    std::string title, name;
  };
  // Take the first title: separators become underscores, giving .._.._etc_x, runs of dots shrink
  // to one, giving ._._etc_x, and the leading dot goes, giving _._etc_x. Spaces and dots are
  // trimmed at both ends, and a title with nothing left becomes Photo. A control character encoded
  // in two bytes yields one underscore, whereas invalid UTF-8 yields one for each bad byte.
  const Case cases[] = {
      {"../../etc/x", "_._etc_x"},
      {"..", "Photo"},
      {"", "Photo"},
      {"/", "_"},
      {"a/b\\c", "a_b_c"},
      {"  .hidden. ", "hidden"},
      {"a..b...c", "a.b.c"},
      {"x:y*z?\"<>|", "x_y_z_____"},
      {"tab\there\nnew", "tab_here_new"},
      {"C1 \xc2\x85 here", "C1 _ here"},
      {"bad \xff\xfe utf8 \xe2\x82", "bad __ utf8 __"},
      {"Caf\xc3\xa9 \xe2\x98\x95 45", "Caf\xc3\xa9 \xe2\x98\x95 45"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitizeFileName(c.title), c.name) << '"' << c.title << '"';

  // An overlong ASCII title is cut to exactly the limit, without an ellipsis or other marker.
  EXPECT_EQ(sanitizeFileName(std::string(300, 'a')), std::string(kMaxFileNameStem, 'a'));
  // Cut between characters, never inside one: 2-byte characters leave an even length.
  std::string accents;
  for (int i = 0; i < 80; ++i) accents += "\xc3\xa9";
  // The limit counts bytes: 49 characters fill 98, and the 50th would need 100, so the result
  // stops one byte short of 99.
  EXPECT_EQ(sanitizeFileName(accents, 99), accents.substr(0, 98));
}

TEST(DeviceFileGallery, PicturesFolderFollowsTheEnvironment) {
  // The first argument wins when it is an absolute path. Null, empty and relative values fall back
  // to Pictures under the home folder, and with no usable home either there is no folder at all.
  EXPECT_EQ(picturesFolder("/data/pics", "/home/u"), fs::path("/data/pics/Dolvik"));
  EXPECT_EQ(picturesFolder(nullptr, "/home/u"), fs::path("/home/u/Pictures/Dolvik"));
  EXPECT_EQ(picturesFolder("", "/home/u"), fs::path("/home/u/Pictures/Dolvik"));
  EXPECT_EQ(picturesFolder("relative/pics", "/home/u"), fs::path("/home/u/Pictures/Dolvik"));
  EXPECT_EQ(picturesFolder(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(picturesFolder(nullptr, ""), std::nullopt);
  // Slashes stay as separators, while the space, the # and both bytes of the accented letter are
  // percent-encoded. A raw # would otherwise start a fragment and cut the file name short.
  EXPECT_EQ(fileAddress("/tmp/a b/caf\xc3\xa9#1.png"), "file:///tmp/a%20b/caf%C3%A9%231.png");
}

TEST(DeviceFileGallery, WritesAPngAndAnIndexThatSurviveARestart) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "Pictures" / "Dolvik";
  const auto image = gradient(5, 3);
  // Joined to the folder unchanged, this title would climb two levels and land in etc under the
  // temporary folder, which is checked for below.
  const std::string hostile = "../../etc/x";
  const std::string description = "Line one\nwith \"quotes\" and \xff bytes";
  std::string address, second;
  {
    // The scope destroys this gallery before the folder is opened again, so the later checks can
    // draw on nothing but the files.
    FileGallery gallery(folder);
    address = gallery.insertImage(*image, hostile, description);
    // The same title again must get a name of its own rather than replace the first picture.
    second = gallery.insertImage(*image, hostile, "again");
    ASSERT_FALSE(address.empty()) << gallery.lastError();
    ASSERT_FALSE(second.empty()) << gallery.lastError();
  }
  EXPECT_EQ(address, fileAddress(folder / "_._etc_x.png"));
  EXPECT_EQ(second, fileAddress(folder / "_._etc_x (2).png"));
  EXPECT_FALSE(fs::exists(dir.path() / "etc"));

  auto decoded = decodeImage(readBytes(folder / "_._etc_x.png"), "gallery photo");
  EXPECT_EQ(decoded->width, 5);
  EXPECT_EQ(decoded->height, 3);
  // PNG is lossless, so the bytes must match exactly. Comparing to a bool keeps a mismatch from
  // printing every pixel.
  EXPECT_TRUE(decoded->pixels == image->pixels);

  // Only the pictures and the index: no temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order. Once sorted, the (2) name comes first, because a
  // space sorts before a dot.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"_._etc_x (2).png", "_._etc_x.png", "index.jsonl"}));
  const std::string index = readFile(folder / "index.jsonl");
  // Each line is a JSON document of its own, so the first parses alone. It keeps the title as
  // given; sanitising affects the file name alone.
  EXPECT_EQ(nlohmann::json::parse(index.substr(0, index.find('\n')))["title"], hostile);

  FileGallery reopened(folder);
  const auto items = reopened.items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, hostile);
  // JSON text must be valid UTF-8, so the stray 0xff comes back as the replacement character
  // U+FFFD, which is three bytes long.
  EXPECT_EQ(items[0].description, "Line one\nwith \"quotes\" and \xef\xbf\xbd bytes");
  EXPECT_EQ(items[0].address, address);
  EXPECT_EQ(items[0].file, folder / "_._etc_x.png");
  EXPECT_EQ(items[0].width, 5);
  EXPECT_EQ(items[0].height, 3);
  EXPECT_EQ(items[1].description, "again");
}

TEST(DeviceFileGallery, IgnoresIndexEntriesOutsideTheFolderAndDamagedIndexes) {
  test::TempDir dir;
  // Of the four entries, one points out of the folder, one has a number for its file and one is
  // not an object; each is skipped without losing the good one. No picture is written here, so
  // listing an entry does not depend on its file being present.
  dir.write("g/index.json", R"({"items": [{"file": "../../outside.png", "title": "escape"},
                                           {"file": "kept.png", "title": "kept", "width": 2, "height": 1},
                                           {"file": 12}, "junk"]})");
  FileGallery gallery(dir.path() / "g");
  ASSERT_EQ(gallery.items().size(), 1u);
  EXPECT_EQ(gallery.items()[0].title, "kept");

  dir.write("h/index.json", "{\"items\": [");
  FileGallery damaged(dir.path() / "h");
  EXPECT_TRUE(damaged.items().empty());
  // An index that cannot be parsed reads as empty and must not block new pictures. The next line
  // reopens the folder to show that the insert was really stored.
  EXPECT_FALSE(damaged.insertImage(*gradient(2, 2), "new", "").empty());
  EXPECT_EQ(FileGallery(dir.path() / "h").items().size(), 1u);
}

TEST(DeviceFileGallery, FailsWithAReasonAndLeavesNothingBehind) {
  test::TempDir dir;
  dir.write("file", "not a folder");
  // The parent is a plain file, so the folder cannot be created. The insert reports that with an
  // empty address and a reason in lastError(), not with an exception.
  FileGallery underAFile(dir.path() / "file" / "Dolvik");
  EXPECT_EQ(underAFile.insertImage(*gradient(2, 2), "t", "d"), "");
  EXPECT_FALSE(underAFile.lastError().empty());
  EXPECT_TRUE(underAFile.items().empty());

  FileGallery gallery(dir.path() / "ok");
  // A default-constructed texture holds no image, so it is refused although the folder itself is
  // usable.
  EXPECT_EQ(gallery.insertImage(Texture(), "empty", "d"), "");
  EXPECT_FALSE(gallery.lastError().empty());
  EXPECT_TRUE(gallery.items().empty());

  // A link planted under the picture's name is not written through.
  fs::create_directories(dir.path() / "ok");
  // The link dangles, and exists() follows links, so a check with it alone would call t.png free
  // and the write would then create target.png. The gallery has to treat the name as taken and
  // move on to the (2) name.
  fs::create_symlink(dir.path() / "target.png", dir.path() / "ok" / "t.png");
  EXPECT_EQ(gallery.insertImage(*gradient(2, 2), "t", "d"), fileAddress(dir.path() / "ok" / "t (2).png"));
  EXPECT_FALSE(fs::exists(dir.path() / "target.png"));
}

TEST(DeviceFileGallery, AnInsertAppendsOneLineAndLeavesTheRestOfTheIndexAlone) {
  test::TempDir dir;
  FileGallery gallery(dir.path() / "g");
  std::string before;
  for (int i = 0; i < 20; ++i) {
    ASSERT_FALSE(gallery.insertImage(*gradient(2, 2), "Photo " + std::to_string(i), "d").empty());
    const std::string now = readFile(gallery.indexFile());
    // What was there stays byte for byte; one line is added.
    ASSERT_EQ(now.compare(0, before.size(), before), 0) << "insert " << i;
    // Counts newlines past the old length only. Together with the prefix check above, this rules
    // out rewriting the whole index at each insert.
    EXPECT_EQ(std::count(now.begin() + static_cast<std::ptrdiff_t>(before.size()), now.end(), '\n'), 1);
    before = now;
  }
  EXPECT_EQ(FileGallery(dir.path() / "g").items().size(), 20u);
}

TEST(DeviceFileGallery, ALineCutShortIsNotListedAndIsCutOffBeforeTheNextInsert) {
  test::TempDir dir;
  {
    FileGallery gallery(dir.path() / "g");
    ASSERT_FALSE(gallery.insertImage(*gradient(2, 2), "whole", "d").empty());
  }
  const fs::path index = dir.path() / "g" / "index.jsonl";
  {
    // Appends a record that stops inside its title and has no newline, as a process dying in
    // mid-write would leave it.
    std::ofstream out(index, std::ios::app | std::ios::binary);
    out << R"({"file": "half.png", "title": "ha)";
  }
  // A leftover under the temporary name used while a picture is being written; opening the gallery
  // has to clear it away.
  dir.write("g/.writing-abc123", "half a picture");
  FileGallery reopened(dir.path() / "g");
  ASSERT_EQ(reopened.items().size(), 1u);
  EXPECT_FALSE(fs::exists(dir.path() / "g" / ".writing-abc123")) << "a picture being written when the process died";
  // If the torn text stayed, the new record would be glued onto it and the combined line would not
  // parse, losing the new picture too. The fresh gallery below confirms that both whole records
  // can be read.
  ASSERT_FALSE(reopened.insertImage(*gradient(2, 2), "after", "d").empty());
  const auto items = FileGallery(dir.path() / "g").items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, "whole");
  EXPECT_EQ(items[1].title, "after");
}

TEST(DeviceFileGallery, AnIndexOfTheEarlierFormatIsStillRead) {
  test::TempDir dir;
  dir.write("g/index.json", R"({"items": [{"file": "old.png", "title": "old", "width": 2, "height": 1}]})");
  FileGallery gallery(dir.path() / "g");
  // The insert must not hide the entries of the older index: a reopened gallery lists those first
  // and the new picture after them.
  ASSERT_FALSE(gallery.insertImage(*gradient(2, 2), "new", "d").empty());
  const auto items = FileGallery(dir.path() / "g").items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, "old");
  EXPECT_EQ(items[1].title, "new");
}

// A process killed at any moment of an insert leaves a gallery whose every listed picture is
// whole, and that takes the next insert.
TEST(DeviceFileGallery, AKillAtAnyMomentLeavesOnlyWholePicturesListed) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "g";
  const auto image = gradient(64, 48);
  // The waits run from 20 ms to 105 ms in steps of 17 ms, so the kills fall at different points of
  // an insert. The folder is kept between rounds, so later rounds also start from a gallery that
  // was already interrupted.
  for (int round = 0; round < 6; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never leaves this loop and so never returns into the test framework; SIGKILL is
    // what ends it, without destructors or flushing.
    if (child == 0) {
      FileGallery gallery(folder);
      for (;;) (void)gallery.insertImage(*image, "Kitchen", "d");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 17 * round));
    kill(child, SIGKILL);
    int status = 0;
    // Collects the child and makes sure it is gone before the folder is opened, so two processes
    // never write to it at once.
    waitpid(child, &status, 0);
    FileGallery gallery(folder);
    const auto items = gallery.items();
    for (const auto& item : items) {
      // Each listed picture has to decode and match the source, which a record written ahead of
      // its finished file would break.
      const auto decoded = decodeImage(readBytes(item.file), item.file.string());
      EXPECT_TRUE(decoded->pixels == image->pixels) << item.file;
    }
    EXPECT_FALSE(gallery.insertImage(*image, "Kitchen", "d").empty()) << gallery.lastError();
    // Exactly one more than before: the new insert neither drops records that survived the kill
    // nor revives a torn one.
    EXPECT_EQ(FileGallery(folder).items().size(), items.size() + 1);
  }
}

TEST(DeviceFileGallery, AnInsertOffTheMainThreadAnswersAtAPumpOnly) {
  test::TempDir dir;
  FileGallery gallery(dir.path() / "g");
  std::vector<GalleryInsertResult> answers;
  // Holds answers by reference, so the vector has to live until the pump below has delivered both
  // results.
  auto record = [&](const GalleryInsertResult& r) { answers.push_back(r); };
  gallery.insertImageAsync(gradient(4, 4), "one", "d", record);
  gallery.insertImageAsync(std::make_shared<Texture>(), "broken", "d", record);
  EXPECT_TRUE(answers.empty()) << "never inside the call";
  // With all set, this one call waits for both inserts and delivers them. They arrive in the order
  // they were asked for, and the failed one is answered as well, with an error text.
  gallery.pump(/*all=*/true);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].ok());
  EXPECT_EQ(answers[0].file, dir.path() / "g" / "one.png");
  EXPECT_TRUE(fs::exists(answers[0].file));
  EXPECT_FALSE(answers[1].ok());
  EXPECT_FALSE(answers[1].error.empty());
  EXPECT_EQ(gallery.pendingInserts(), 0u);
}

// ------------------------------------------------------------------ headless services

TEST(DeviceHeadless, ProvidesEachServiceUnderItsInterfaceAndItsOwnType) {
  test::TempDir dir;
  TypeRegistry reg;
  registerPlatformTypes(reg);
  HeadlessPlatform platform(reg, {dir.path() / "assets", dir.path() / "data", 1.0 / 60});
  Services& s = platform.engine().services();
  // The equality checks that follow would also hold for two null pointers, so presence is tested
  // separately: here for the gallery, in the loop below for the others.
  EXPECT_NE(s.find<HeadlessGallery>(), nullptr);
  EXPECT_EQ(s.find<Gallery>(), s.find<HeadlessGallery>());
  EXPECT_EQ(s.find<NativeDialogs>(), s.find<HeadlessDialogs>());
  EXPECT_EQ(s.find<ShareService>(), s.find<HeadlessShares>());
  EXPECT_EQ(s.find<ImagePicker>(), s.find<HeadlessImagePicker>());
  EXPECT_EQ(s.find<UrlOpener>(), s.find<HeadlessUrlOpener>());
  EXPECT_EQ(s.find<WifiService>(), s.find<HeadlessWifiService>());
  EXPECT_EQ(s.find<Permissions>(), s.find<HeadlessPermissions>());
  // The cast to void* lets pointers to unrelated interfaces share one list.
  for (void* p : {static_cast<void*>(s.find<NativeDialogs>()), static_cast<void*>(s.find<ShareService>()),
                  static_cast<void*>(s.find<ImagePicker>()), static_cast<void*>(s.find<UrlOpener>()),
                  static_cast<void*>(s.find<WifiService>()), static_cast<void*>(s.find<Permissions>())}) {
    EXPECT_NE(p, nullptr);
  }

  // The gallery keeps its photos in the data folder, where a kept run leaves them.
  const auto image = gradient(4, 2);
  // Headless addresses are numbered from 1 in order of insertion and do not reveal the file name,
  // so the same title twice still gives two addresses.
  EXPECT_EQ(s.find<Gallery>()->insertImage(*image, "Kitchen 3", "d"), "content://media/external/images/media/1");
  EXPECT_EQ(s.find<Gallery>()->insertImage(*image, "Kitchen 3", "d"), "content://media/external/images/media/2");
  const auto items = s.find<Gallery>()->items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].file.parent_path(), dir.path() / "data" / "gallery");
  EXPECT_TRUE(decodeImage(readBytes(items[1].file), "kept photo")->pixels == image->pixels);
}

TEST(DeviceHeadless, PickerPatternIsRecognisable) {
  auto p = HeadlessImagePicker::pattern(17, 9);
  ASSERT_EQ(p->format, TextureFormat::RGBA32);
  // Rows are packed without padding, 17 pixels of 4 bytes, and row 0 is the bottom one. Pixel (8,
  // 8) thus starts at byte (8 * 17 + 8) * 4 = 576.
  auto px = [&](int x, int y) { return p->pixels.data() + (static_cast<std::size_t>(y) * 17 + x) * 4; };
  EXPECT_EQ(px(0, 0)[0], 0);
  EXPECT_EQ(px(16, 0)[0], 255);  // red rises to the right
  EXPECT_EQ(px(0, 8)[1], 255);   // green rises upwards
  EXPECT_EQ(px(0, 0)[2], 0);
  // A square is blue when its column and row numbers add up to an odd number: pixel (8, 0) lies in
  // square 1 + 0, while (8, 8) lies in 1 + 1 and has none.
  EXPECT_EQ(px(8, 0)[2], 255);  // blue checkers of 8 pixels
  EXPECT_EQ(px(8, 8)[2], 0);
  EXPECT_EQ(px(5, 5)[3], 255);
}

// A test component that uses every device service the way app components do, and writes down
// what the services answer.
class DeviceProbe : public Component {
 public:
  // Every callback lands here in order, joined by semicolons, so one comparison in a script checks
  // both what was answered and in which order.
  std::string events;
  // Starts with a word no insert returns, so a script can tell a failed insert, which stores an
  // empty string, from one that never ran.
  std::string lastAddress = "unset";
  bool lastOpened = false;

  void note(const std::string& e) { events += (events.empty() ? "" : ";") + e; }
  Services& services() const { return engine().services(); }

  void showMessage(std::string message) {
    // The callbacks copy the message but hold a bare this pointer, so the probe must still exist
    // when the dialog is answered.
    services().find<NativeDialogs>()->showMessage(
        "Title", message, "OK", false, [this, message] { note("ok:" + message); },
        [this, message] { note("dismissed:" + message); });
  }
  void showAlert(std::string message) {
    // An alert has one callback for both outcomes: true for the confirming button, false when it
    // is dismissed.
    services().find<NativeDialogs>()->showAlert("Title", message, "Yes", [this, message](bool confirmed) {
      note("alert:" + message + (confirmed ? ":confirmed" : ":cancelled"));
    });
  }
  // Its button shows the next dialog, as a wizard of dialogs does.
  void showChained(std::string message) {
    // The button callback opens another dialog while the service is still handling the first, so
    // the service has to cope with being called from inside its own callback.
    services().find<NativeDialogs>()->showMessage(
        "Title", message, "Next", true, [this, message] { showMessage("after " + message); }, [] {});
  }
  void toast(std::string text) { services().find<NativeDialogs>()->showToast(text, false); }
  void openUrl(std::string url) { lastOpened = services().find<UrlOpener>()->open(url); }
  void save(std::string title, std::string description, int w, int h) {
    lastAddress =
        services().find<Gallery>()->insertImage(Texture(w, h, TextureFormat::RGB24, false), title, description);
  }
  void share(std::string kind, std::string subject, std::string body, std::string app) {
    ShareRequest r;
    // Any word other than email, file-email and app selects the chooser, so a misspelt kind in a
    // script does not raise an error here.
    r.kind = kind == "email"        ? ShareRequest::Kind::Email
             : kind == "file-email" ? ShareRequest::Kind::FileEmail
             : kind == "app"        ? ShareRequest::Kind::App
                                    : ShareRequest::Kind::Chooser;
    r.subject = subject;
    r.body = body;
    r.app = app;
    r.chooserTitle = "Share with";
    if (r.kind == ShareRequest::Kind::FileEmail) r.file = "/tmp/offer.pdf";
    services().find<ShareService>()->share(r);
  }
  ImagePicker::OnPicked picked(const std::string& who) {
    return [this, who](std::shared_ptr<Texture> t) {
      // The last four bytes are the last pixel of an RGBA32 image, and with rows running upwards
      // that is the top right one. In the picker's pattern red and green both peak there, hence
      // the 255,255 in the expected events.
      const std::uint8_t* top = t->pixels.data() + t->pixels.size() - 4;  // the top right pixel
      note(who + " picked:" + std::to_string(t->width) + "x" + std::to_string(t->height) + ":" +
           (t->format == TextureFormat::RGBA32 ? "rgba:" : "rgb:") + std::to_string(top[0]) + "," +
           std::to_string(top[1]));
    };
  }
  ImagePicker::OnFailed failed(const std::string& who) {
    return [this, who](const std::string& e) { note(who + " failed:" + e); };
  }
  // These handlers belong to this one request, whereas the defaults below stay in place for images
  // that arrive with no request pending. The different prefixes show which pair was called.
  void pick() { services().find<ImagePicker>()->pick(picked("pick"), failed("pick")); }
  void useDefaults() { services().find<ImagePicker>()->setDefaultHandlers(picked("default"), failed("default")); }
  void switchWifi(bool on) { note(services().find<WifiService>()->setEnabled(on) ? "wifi switched" : "wifi refused"); }
  void requestMicrophone() {
    services().find<Permissions>()->request(kMicrophonePermission,
                                            [this](bool granted) { note(granted ? "mic granted" : "mic denied"); });
  }

  static void reflect(TypeBuilder<DeviceProbe>& t) {
    // Scripts reach the probe by these strings alone, so renaming one breaks the scenario lines
    // that use it without any compile error.
    t.field("events", &DeviceProbe::events)
        .field("lastAddress", &DeviceProbe::lastAddress)
        .field("lastOpened", &DeviceProbe::lastOpened)
        .op("showMessage", &DeviceProbe::showMessage)
        .op("showAlert", &DeviceProbe::showAlert)
        .op("showChained", &DeviceProbe::showChained)
        .op("toast", &DeviceProbe::toast)
        .op("openUrl", &DeviceProbe::openUrl)
        .op("save", &DeviceProbe::save)
        .op("share", &DeviceProbe::share)
        .op("pick", &DeviceProbe::pick)
        .op("useDefaults", &DeviceProbe::useDefaults)
        .op("switchWifi", &DeviceProbe::switchWifi)
        .op("requestMicrophone", &DeviceProbe::requestMicrophone);
  }
};

// Runs the lines with a "probe" command that puts a DeviceProbe into the running scene.
test::ScriptRun runDevice(const std::vector<std::string>& lines) {
  // The first callback registers the component type, the second adds the command. Scripts issue
  // the probe command after starting the stage, since it creates its object in the running engine.
  return test::runScript(
      lines, [](TypeRegistry& reg) { registerComponent<DeviceProbe>(reg, "DeviceProbe"); },
      [](script::Session& session) {
        session.addCommand("probe", [](script::Session& s, const script::Args&) {
          s.engine().createObject("Probe")->addComponent<DeviceProbe>();
        });
      });
}

TEST(DeviceScript, DialogsStackAndTheUserAnswersTheTopOne) {
  // The dialogs are answered in reverse order of showing, so the events run from fourth to first.
  // Afterwards the plain dialogs count is still 4, as it counts every dialog ever shown, while
  // dialog.open counts those on screen and has dropped to 0.
  auto r = runDevice({
      "start Stage",
      "probe",
      "expect dialogs 0",
      "expect dialog.top.message !exists",
      "call DeviceProbe showMessage \"first\"",
      "call DeviceProbe showAlert \"second\"",
      "call DeviceProbe showMessage \"third\"",
      "call DeviceProbe showAlert \"fourth\"",
      "expect dialogs 4",
      "expect dialog \"fourth\"",
      "expect dialog.top.message == \"fourth\"",
      "dialog ok",
      "expect dialog \"third\"",
      "dialog dismiss",
      "expect dialog \"second\"",
      "dialog dismiss",
      "expect dialog.open == 1",
      "dialog ok",
      "expect dialog.open == 0",
      "expect dialogs 4",
      "expect dialog.count == 4",
      "expect DeviceProbe.events == \"alert:fourth:confirmed;dismissed:third;alert:second:cancelled;ok:first\"",
  });
  EXPECT_TRUE(r.passed) << r.output;
}

TEST(DeviceScript, AButtonCallbackMayShowTheNextDialog) {
  // Answering the first dialog records no event, since its button just opens the second. That
  // gives two dialogs shown but a single ok entry.
  auto r = runDevice({
      "start Stage",
      "probe",
      "call DeviceProbe showChained \"intro\"",
      "dialog ok",
      "expect dialog \"after intro\"",
      "expect dialogs 2",
      "dialog ok",
      "expect DeviceProbe.events == \"ok:after intro\"",
  });
  EXPECT_TRUE(r.passed) << r.output;
}

TEST(DeviceScript, ToastsAndOpenedAddresses) {
  // The refused address leaves no trace: the last recorded one is still the brochure, and after
  // the phone number the count is 2, not 3.
  auto r = runDevice({
      "start Stage",
      "probe",
      "call DeviceProbe toast \"Saved\"",
      "call DeviceProbe toast \"Sent\"",
      "expect toast \"Sent\"",
      "expect toast.last == \"Sent\"",
      "call DeviceProbe openUrl \"https://example.invalid/brochure.pdf\"",
      "expect DeviceProbe.lastOpened == true",
      "call DeviceProbe openUrl \"javascript:alert(1)\"",
      "expect DeviceProbe.lastOpened == false",
      "expect url \"https://example.invalid/brochure.pdf\"",
      "call DeviceProbe openUrl \"tel:+33100000000\"",
      "expect url.last == \"tel:+33100000000\"",
      "expect url.count == 2",
  });
  EXPECT_TRUE(r.passed) << r.output;
}

TEST(DeviceScript, GalleryInsertsAndTheirRecords) {
  // Each check on the last image must follow the second save, and its 3 by 4 size differs from the
  // first image's 8 by 6 so that the two cannot be confused.
  auto r = runDevice({
      "start Stage",
      "probe",
      "expect gallery count 0",
      "call DeviceProbe save \"Living room 12:30\" \"Stove in walnut\" 8 6",
      "call DeviceProbe save \"Kitchen 09:05\" \"Stove in black\" 3 4",
      "expect gallery count 2",
      "expect gallery.count == 2",
      "expect DeviceProbe.lastAddress == \"content://media/external/images/media/2\"",
      "expect gallery last title \"Kitchen 09:05\"",
      "expect gallery last title matches \"[A-Z][a-z]+ [0-9]{2}:[0-9]{2}\"",
      "expect gallery last description \"Stove in black\"",
      "expect gallery.last.title == \"Kitchen 09:05\"",
      "expect gallery.last.description contains \"black\"",
      "expect gallery.last.width == 3",
      "expect gallery.last.height == 4",
  });
  EXPECT_TRUE(r.passed) << r.output;
}

TEST(DeviceScript, GalleryOffMakesInsertsFail) {
  // The empty address shows that the insert ran and failed, because an untouched probe would still
  // say unset. Nothing is recorded either, so the last image has no title to read.
  auto r = runDevice({
      "system gallery off",
      "start Stage",
      "probe",
      "call DeviceProbe save \"t\" \"d\" 2 2",
      "expect DeviceProbe.lastAddress == \"\"",
      "expect gallery count 0",
      "expect gallery.last.title !exists",
  });
  EXPECT_TRUE(r.passed) << r.output;
}

TEST(DeviceScript, SharesAreRecordedWithTheirKind) {
  auto r = runDevice({
      "start Stage",
      "probe",
      "call DeviceProbe share \"email\" \"Your offer\" \"Dear customer\" \"\"",
      "expect share last kind email",
      "expect share last subject \"Your offer\"",
      "call DeviceProbe share \"app\" \"\" \"Look at this stove\" \"Instagram\"",
      "expect share last kind app",
      "expect share last app \"Instagram\"",
      "expect share last body \"Look at this stove\"",
      "call DeviceProbe share \"file-email\" \"Brochure\" \"Attached\" \"\"",
      "expect share last kind \"file-email\"",
      "expect share.last.file == \"/tmp/offer.pdf\"",
      "call DeviceProbe share \"chooser\" \"s\" \"b\" \"\"",
      "expect share.last.kind == \"chooser\"",
      "expect share.last.chooserTitle == \"Share with\"",
      "expect share.count == 4",
      "expect share count 4",
  });
  EXPECT_TRUE(r.passed) << r.output;
}

TEST(DeviceScript, PickerDeliversToThePendingPickBeforeTheDefaultHandlers) {
  // A pick is not answered inside the call, so the events start out empty. The 5 by 6 image and
  // the first failure find no pick pending and go to the defaults; the final failure goes to the
  // new pick even though the defaults are still set.
  auto r = runDevice({
      "start Stage",
      "probe",
      "call DeviceProbe pick",
      "expect DeviceProbe.events == \"\"",
      "picker image 4 3",
      "expect DeviceProbe.events == \"pick picked:4x3:rgba:255,255\"",
      "set DeviceProbe.events \"\"",
      "call DeviceProbe useDefaults",
      "picker image 5 6",
      "picker fail \"No permission\"",
      "call DeviceProbe pick",
      "picker fail \"Cancelled\"",
      "expect DeviceProbe.events == \"default picked:5x6:rgba:255,255;default failed:No permission;pick "
      "failed:Cancelled\"",
  });
  EXPECT_TRUE(r.passed) << r.output;
}

TEST(DeviceScript, OpeningThePickerAgainFailsTheEarlierPickAtTheNextFrame) {
  // The replaced pick is failed at the next frame and not inside the second call, so its handler
  // never runs while the app is still asking. The later image reaches the second pick alone.
  auto r = runDevice({
      "start Stage",
      "probe",
      "call DeviceProbe pick",
      "call DeviceProbe pick",
      "expect DeviceProbe.events == \"\"",
      "frames 1",
      "expect DeviceProbe.events == \"pick failed:the picker was opened again\"",
      "picker image 2 2",
      "expect DeviceProbe.events == \"pick failed:the picker was opened again;pick picked:2x2:rgba:255,255\"",
  });
  EXPECT_TRUE(r.passed) << r.output;
}

TEST(DeviceScript, WifiFollowsTheSettingAndTheApp) {
  // Wi-Fi starts off unless the scenario sets it before the start. The app's switch and a script's
  // assignment both change the same value that device.wifi reads.
  auto off = runDevice({"start Stage", "probe", "expect device.wifi == false", "call DeviceProbe switchWifi true",
                        "expect device.wifi == true", "expect DeviceProbe.events == \"wifi switched\""});
  EXPECT_TRUE(off.passed) << off.output;
  auto on = runDevice({"system wifi on", "start Stage", "expect device.wifi == true", "set device.wifi false",
                       "expect device.wifi == false"});
  EXPECT_TRUE(on.passed) << on.output;
}

TEST(DeviceScript, MicrophonePermissionIsAnsweredAtTheNextFrame) {
  struct Case {
    std::vector<std::string> setup;
    const char* answer;
  };
  // With no setting at all the permission is granted; a scenario has to turn it off explicitly to
  // see a denial.
  const Case cases[] = {{{}, "mic granted"},
                        {{"system microphone-permission on"}, "mic granted"},
                        {{"system microphone-permission off"}, "mic denied"}};
  for (const Case& c : cases) {
    std::vector<std::string> lines = c.setup;
    // The check for empty events before the single frame proves that the answer is not given
    // inside the request itself.
    for (const char* l : {"start Stage", "probe", "call DeviceProbe requestMicrophone",
                          "expect DeviceProbe.events == \"\"", "frames 1"}) {
      lines.emplace_back(l);
    }
    lines.push_back(std::string("expect DeviceProbe.events == \"") + c.answer + "\"");
    auto r = runDevice(lines);
    EXPECT_TRUE(r.passed) << r.output;
  }
}

TEST(DeviceScript, FailedChecksAndBadLinesSayWhatWasFound) {
  struct Case {
    std::vector<std::string> lines;
    std::string output;
  };
  // Each text is a fragment of the expected output. Those that begin with the scenario name also
  // pin the reported line, 2 in each of them. The pattern Stove failing against Stove 12 shows
  // that matches compares the whole title, not a part of it.
  const Case cases[] = {
      {{"start Stage", "dialog ok"}, "test.scenario:2: error: there is no native dialog on screen"},
      {{"start Stage", "dialog dismiss"}, "test.scenario:2: error: there is no native dialog on screen"},
      {{"start Stage", "dialog press"}, "error: usage: dialog ok|dismiss"},
      {{"start Stage", "expect dialog \"Hello\""},
       "test.scenario:2: expected dialog \"Hello\", found no dialog on screen"},
      {{"start Stage", "probe", "call DeviceProbe showMessage \"Hi\"", "expect dialog \"Hello\""},
       "expected dialog \"Hello\", found \"Hi\""},
      {{"start Stage", "probe", "call DeviceProbe showMessage \"Hi\"", "expect dialogs 2"},
       "expected dialogs 2, found 1"},
      {{"start Stage", "expect toast \"Saved\""}, "expected toast \"Saved\", found no toast"},
      {{"start Stage", "probe", "call DeviceProbe openUrl \"file:///etc/passwd\"", "expect url \"file:///etc/passwd\""},
       "expected url \"file:///etc/passwd\", found no address opened"},
      {{"start Stage", "expect gallery count 1"}, "expected gallery count 1, found 0"},
      {{"start Stage", "expect gallery last title \"x\""}, "expected gallery last title \"x\", found no image"},
      {{"start Stage", "probe", "call DeviceProbe save \"Stove 12\" \"d\" 2 2",
        "expect gallery last title matches \"Stove\""},
       "expected gallery last title matches \"Stove\", found \"Stove 12\""},
      {{"start Stage", "probe", "call DeviceProbe save \"Stove 12\" \"d\" 2 2",
        "expect gallery last title matches \"(\""},
       "error: bad regular expression \"(\""},
      {{"start Stage", "probe", "call DeviceProbe save \"t\" \"Blue\" 2 2", "expect gallery last description \"Red\""},
       "expected gallery last description \"Red\", found \"Blue\""},
      {{"start Stage", "expect gallery last width 2"}, "error: usage: expect gallery count N"},
      {{"start Stage", "expect share last kind email"}, "expected share last kind email, found no share"},
      {{"start Stage", "probe", "call DeviceProbe share \"app\" \"s\" \"b\" \"Facebook\"",
        "expect share last kind email"},
       "expected share last kind email, found app"},
      {{"start Stage", "probe", "call DeviceProbe share \"app\" \"s\" \"b\" \"Facebook\"",
        "expect share last app \"Instagram\""},
       "expected share last app \"Instagram\", found \"Facebook\""},
      {{"start Stage", "expect share last colour \"x\""}, "error: usage: expect share count N"},
      {{"start Stage", "picker image 4 4"}, "error: the image picker is not open and has no default handlers"},
      {{"start Stage", "picker fail \"x\""}, "error: the image picker is not open and has no default handlers"},
      {{"start Stage", "probe", "call DeviceProbe pick", "picker image 0 4"}, "error: picker image: a size of 1..8192"},
      {{"start Stage", "picker crop"}, "error: usage: picker image W H | picker file \"PATH\" | picker fail \"ERROR\""},
      {{"system wifi maybe"}, "error: usage: system wifi on|off"},
      {{"system gallery"}, "error: usage: system gallery on|off"},
      {{"system microphone-permission yes"}, "error: usage: system microphone-permission on|off"},
  };
  for (const Case& c : cases) {
    auto r = runDevice(c.lines);
    // In each case the last line is the one that should fail, so it serves as the label when a
    // check goes wrong.
    EXPECT_FALSE(r.passed) << c.lines.back();
    EXPECT_NE(r.output.find(c.output), std::string::npos) << c.lines.back() << "\n" << r.output;
  }
}

}  // namespace
}  // namespace dolvik
