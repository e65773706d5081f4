/*
 * Exercises FileServer over real HTTP on a free loopback port, and cleanUrlPath by direct calls.
 * The fixture lays out a fresh folder for the running test, with the served root next to a file
 * that must stay out of reach and two symbolic links that lead out to it. A test calls serve with
 * its own prefix first and only then sends requests. The word "secret" in an answer is the sign
 * that something outside the root was served.
 */
#include "trevo/cmd/gui/api/file_server.h"

#include <fstream>

#include <gtest/gtest.h>
#include <httplib.h>

#include "services/testkit/test_folder.h"

namespace Trevo::Gui {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  // An ofstream does not create folders, so the parents come first. Binary mode keeps the byte
  // count exact, which the range test relies on.
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A static folder beside a secret that no request may reach.
class StaticFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder =
        Plix10::Services::Testing::freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    root = folder / "static";
    write(folder / "secret.txt", "secret");
    write(root / "app.js", "let a = 1;");
    write(root / "style.css", "b {}");
    // The length is given explicitly: the bytes are 0x89, P, N, G, CR and LF, six in all.
    write(root / "logo.png", std::string("\x89PNG\r\n", 6));
    write(root / "data.bin", "0123456789");
    write(root / "a&b<c>.txt", "odd");
    write(root / "with-index" / "index.html", "<p>index</p>");
    write(root / "nested" / "deeper" / "note.txt", "note");
    // Both links lie inside the root but resolve outside it, so a check of the request path's text
    // alone would let them through. The 404 expected for them shows that the resolved target
    // counts.
    fs::create_symlink(folder / "secret.txt", root / "outside.txt");
    fs::create_directory_symlink(folder, root / "outside-dir");
  }
  // Port 0 asks the system for a free port, and start returns the one it bound. The assertions end
  // this helper only, not the test that called it.
  void serve(const std::string& prefix) {
    server = std::make_unique<Server::ApiServer>(Plix10::Services::Context());
    FileServer(*server, prefix, root);
    auto bound = server->start("127.0.0.1", 0);
    ASSERT_TRUE(bound);
    port = *bound;
  }
  void TearDown() override {
    // A test that fails before serve has made the server leaves the pointer null.
    if (server) server->stop();
  }
  httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", port);
    return client.Get(path, headers);
  }
  // A path sent exactly as written, without the client's encoding.
  std::string rawStatusLine(const std::string& target) {
    httplib::Client client("127.0.0.1", port);
    client.set_url_encode(false);
    auto answer = client.Get(target);
    // "no answer" begins with none of the statuses the callers accept, so a dropped connection
    // fails a test instead of passing it.
    return answer ? std::to_string(answer->status) + " " + answer->body : "no answer";
  }

  fs::path folder, root;
  std::unique_ptr<Server::ApiServer> server;
  int port = 0;
};

TEST_F(StaticFiles, FilesFoldersAndRedirects) {
  serve("/");
  struct Case {
    std::string path;
    int status;
    std::string body;      // checked when not empty
    std::string location;  // checked when not empty
    std::string type;      // checked when not empty
  } cases[] = {
      {"/app.js", 200, "let a = 1;", "", "text/javascript; charset=utf-8"},
      {"/style.css", 200, "b {}", "", "text/css; charset=utf-8"},
      {"/logo.png", 200, "", "", "image/png"},
      {"/data.bin", 200, "0123456789", "", "application/octet-stream"},
      {"/with-index/", 200, "<p>index</p>", "", "text/html; charset=utf-8"},
      {"/with-index", 301, "", "with-index/", ""},
      {"/with-index/index.html", 301, "", "./", ""},
      {"/nested/deeper/note.txt", 200, "note", "", "text/plain; charset=utf-8"},
      {"/nested/../app.js", 200, "let a = 1;", "", ""},
      {"/missing.html", 404, "", "", ""},
      {"/nested/missing/", 404, "", "", ""},
      {"/outside.txt", 404, "", "", ""},
      {"/outside-dir/secret.txt", 404, "", "", ""},
  };
  // The client does not follow redirects by default, so a 301 is seen as sent. Its relative
  // targets resolve against the request: "with-index/" from "/with-index", and "./" from
  // "/with-index/index.html", both give "/with-index/".
  for (const auto& c : cases) {
    auto answer = get(c.path);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path;
    if (!c.body.empty()) {
      EXPECT_EQ(answer->body, c.body) << c.path;
    }
    if (!c.location.empty()) {
      EXPECT_EQ(answer->get_header_value("Location"), c.location) << c.path;
    }
    if (!c.type.empty()) {
      EXPECT_EQ(answer->get_header_value("Content-Type"), c.type) << c.path;
    }
    // Checked for the redirects and the 404 answers as well as for the files.
    EXPECT_EQ(answer->get_header_value("Cache-Control"),
              "no-cache, no-store, no-transform, must-revalidate, private, max-age=0")
        << c.path;
    EXPECT_EQ(answer->body.find("secret"), std::string::npos) << c.path;
  }
  auto file = get("/app.js");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->get_header_value("Last-Modified").empty());
}

TEST_F(StaticFiles, AFolderWithoutIndexIsListedWithEscapedNames) {
  serve("/");
  auto listing = get("/");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->status, 200);
  EXPECT_NE(listing->body.find("<a href=\"app.js\">app.js</a>"), std::string::npos);
  EXPECT_NE(listing->body.find("<a href=\"nested/\">nested/</a>"), std::string::npos);
  // The match starts at the ">" that ends the opening tag, so it covers the link's visible text
  // and leaves the form of the href open.
  EXPECT_NE(listing->body.find(">a&amp;b&lt;c&gt;.txt</a>"), std::string::npos);
  EXPECT_EQ(listing->body.find("<c>"), std::string::npos);

  auto nested = get("/nested/deeper/");
  ASSERT_TRUE(nested);
  EXPECT_NE(nested->body.find("note.txt"), std::string::npos);
}

TEST_F(StaticFiles, NothingOutsideTheFolderIsServed) {
  serve("/");
  for (const char* target :
       {"/../secret.txt", "/nested/../../secret.txt", "/..%2fsecret.txt", "/%2e%2e/secret.txt",
        "/nested%2F..%2F..%2Fsecret.txt", "/..%5csecret.txt", "/app.js%00.png", "/outside-dir/secret.txt"}) {
    // The targets try plain "..", encoded slashes, dots and a backslash, a NUL byte and the folder
    // link. The text searched is status and body together, so an error message that repeated the
    // path would fail too.
    const std::string answer = rawStatusLine(target);
    EXPECT_EQ(answer.find("secret"), std::string::npos) << target << " -> " << answer;
    EXPECT_TRUE(answer.rfind("404", 0) == 0 || answer.rfind("400", 0) == 0 || answer.rfind("200", 0) == 0)
        << target << " -> " << answer;
  }
  // These two are pinned to 404, where the loop above would also accept 400 or 200.
  EXPECT_EQ(rawStatusLine("/..%2fsecret.txt").substr(0, 3), "404");
  EXPECT_EQ(rawStatusLine("/app.js%00.png").substr(0, 3), "404");
}

TEST_F(StaticFiles, RangesAreAnswered206) {
  serve("/");
  // Both ends of a range are inclusive: offsets 2, 3 and 4 of the ten bytes "0123456789" give
  // "234" and the total 10.
  auto part = get("/data.bin", {{"Range", "bytes=2-4"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "234");
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 2-4/10");
  auto whole = get("/data.bin");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
}

TEST_F(StaticFiles, APrefixWithoutClosingSlashRedirectsToIt) {
  serve("/ui");
  auto bare = get("/ui");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 301);
  EXPECT_EQ(bare->get_header_value("Location"), "/ui/");
  auto file = get("/ui/app.js");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->body, "let a = 1;");
  // The file exists in the folder but is asked for without the prefix, so it must not be found.
  auto outside = get("/app.js");
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->status, 404);
}

// The fault has to come while mounting; this server is never started.
TEST(FileServerPrefix, RouteParametersAreRefused) {
  Server::ApiServer server{Plix10::Services::Context()};
  for (const char* prefix : {"/{id}", "/files/*", "/a}"})
    EXPECT_THROW(FileServer(server, prefix, "/tmp"), Plix10::Services::Fault) << prefix;
}

TEST(UrlPath, Cleaning) {
  struct Case {
    const char* path;
    const char* clean;
  } cases[] = {{"/", "/"},           {"", "/"},     {"/a/../b", "/b"}, {"/../../x", "/x"}, {"//a//b/", "/a/b/"},
               {"/a/./b/.", "/a/b"}, {"/a/..", "/"}};
  // A ".." at the root stays there, so "/../../x" gives "/x". A closing "/" survives, as in
  // "//a//b/" to "/a/b/", while a closing "." leaves none: "/a/./b/." gives "/a/b".
  for (const auto& c : cases) EXPECT_EQ(cleanUrlPath(c.path), c.clean) << c.path;
}

}  // namespace
}  // namespace Trevo::Gui
