// The HTTP client bridge against the application's Java client double.
#include <memory>
#include <string>
#include <thread>

#include "driver/ports/android_web_client.h"
#include "tests/jvm_android/android_test_support.h"

namespace Plix10::Web {
namespace {

using Testing::failureOf;
namespace Jvm = Testing::Jvm;
namespace Script = Testing::Jvm::Script;

// Drives AndroidWebClient against the scripted Java client; the tests that post call init first,
// since it makes the Java object. A post can end in three ways: a status with its body, -1 with an
// empty body when Java returns no object, or a no-connection error when Java throws or the client
// was cancelled. The later tests separate cancel, which is final, from close, which aborts but
// leaves the client usable, and cover a cancel from another thread while a post is blocked.
class WebClientOnJvm : public Testing::AndroidOnJvm {
 protected:
  Request json(const std::string& body) {
    Request request;
    request.body = body;
    return request;
  }
  // The recorded argument of the first post: 0 is the client's number, then
  // host, port, path, identification, body, secure and the second flag.
  std::string posted(int index, int call = 0) { return Script::argument("WebClient.post", call, index); }
};

TEST_F(WebClientOnJvm, FactoryGivesTheJavaClientWhileAMachineIsStored) {
  auto client = WebClient::create();
  EXPECT_NE(dynamic_cast<AndroidWebClient*>(client.get()), nullptr);
}

TEST_F(WebClientOnJvm, PostCarriesEverythingTheApplicationNeeds) {
  struct Case {
    bool secure;
    const char* port;
    const char* secureText;
  };
  // The port number follows from the secure flag alone: true gives 443, false gives 80.
  const Case cases[] = {{true, "443", "true"}, {false, "80", "false"}};
  for (const Case& c : cases) {
    // Restarts the record, so call 0 read by posted() is this row's post and the count of 1 holds
    // for both rows.
    Script::reset();
    AndroidWebClient client;
    ASSERT_TRUE(client.init());
    client.postJson("stats.example.ru", "/api/v1/report", json("{\"a\":1}"), c.secure);
    ASSERT_EQ(Script::calls("WebClient.post"), 1);
    EXPECT_EQ(posted(1), "stats.example.ru");
    EXPECT_EQ(posted(2), c.port);
    EXPECT_EQ(posted(3), "/api/v1/report");
    EXPECT_EQ(posted(4), "QUEN VKD10/10.10.8.0");
    EXPECT_EQ(posted(5), "{\"a\":1}");
    EXPECT_EQ(posted(6), c.secureText);
    // Stays false in both rows, so this flag does not follow the secure one.
    EXPECT_EQ(posted(7), "false");
    EXPECT_NE(Script::argument("WebClient.<init>", 0, 0), "null");
  }
}

TEST_F(WebClientOnJvm, AnyStatusComesBackWithItsBodyAndNoError) {
  AndroidWebClient client;
  ASSERT_TRUE(client.init());
  // The body travels as UTF-8 both ways, a character beyond U+FFFF included.
  Script::answer("WebClient.post", "500 {\"ошибка\":\"\xF0\x9F\x98\x80\"}");
  const Response answer = client.postJson("h", "/", json("{\"чек\":\"\xF0\x9F\x98\x80\"}"), true);
  // The prepared answer is split at the space into status 500 and body. A server error is still an
  // answer, so nothing is thrown.
  EXPECT_EQ(answer.code, 500);
  // JNI's own string functions use a modified UTF-8 that writes such a character as two three-byte
  // halves; the four-byte form expected here would not survive them.
  EXPECT_EQ(answer.body, "{\"ошибка\":\"\xF0\x9F\x98\x80\"}");
  EXPECT_EQ(posted(5), "{\"чек\":\"\xF0\x9F\x98\x80\"}");
}

TEST_F(WebClientOnJvm, SecondInitReplacesTheJavaClient) {
  AndroidWebClient client;
  ASSERT_TRUE(client.init());
  ASSERT_TRUE(client.init());
  EXPECT_EQ(Script::calls("WebClient.<init>"), 2);
  client.postJson("h", "/", json("{}"), false);
  // The double numbers its clients, so 2 shows that the post went to the object made by the second
  // init.
  EXPECT_EQ(posted(0), "2");
}

TEST_F(WebClientOnJvm, FailedJavaPostIsError2WithItsText) {
  AndroidWebClient client;
  ASSERT_TRUE(client.init());
  Script::fail("WebClient.post", "connection refused");
  const auto error = failureOf([&] { client.postJson("h", "/", json("{}"), false); });
  EXPECT_EQ(error.code(), LIBPLIX_ERROR_NO_CONNECTION);
  // Unlike the Bluetooth port's errors, this one carries the Java class and text in its
  // description.
  EXPECT_EQ(error.description(), L"java.lang.IllegalStateException: connection refused");
}

TEST_F(WebClientOnJvm, PostWithoutAnAnswerObjectIsMinusOne) {
  AndroidWebClient client;
  ASSERT_TRUE(client.init());
  Script::answer("WebClient.post", "null");
  const Response answer = client.postJson("h", "/", json("{}"), false);
  EXPECT_EQ(answer.code, -1);
  EXPECT_EQ(answer.body, "");
}

TEST_F(WebClientOnJvm, CancelledClientFailsWithoutCallingJava) {
  AndroidWebClient client;
  ASSERT_TRUE(client.init());
  client.cancel();
  EXPECT_EQ(Script::calls("WebClient.cancel"), 1);
  const auto error = failureOf([&] { client.postJson("h", "/", json("{}"), false); });
  EXPECT_EQ(error.code(), LIBPLIX_ERROR_NO_CONNECTION);
  // Empty because the refusal comes from the driver itself and there is no Java exception to
  // quote.
  EXPECT_EQ(error.description(), L"");
  EXPECT_EQ(Script::calls("WebClient.post"), 0);
}

TEST_F(WebClientOnJvm, CloseAbortsWithoutCancellingTheClient) {
  AndroidWebClient client;
  ASSERT_TRUE(client.init());
  // Makes the Java abort throw, which close has to swallow.
  Script::fail("WebClient.cancel", "already closed");
  client.close();
  EXPECT_EQ(Script::calls("WebClient.cancel"), 1);
  EXPECT_EQ(client.postJson("h", "/", json("{}"), false).code, 200);
}

TEST_F(WebClientOnJvm, CancelFromAnotherThreadAbortsAPostUnderWay) {
  AndroidWebClient client;
  ASSERT_TRUE(client.init());
  Script::answer("WebClient.post", "block");
  std::thread canceller([&] {
    JNIEnv* threadEnv = Jvm::env();
    Jvm::LocalFrame frame;
    jclass clientClass = threadEnv->FindClass("ru/quen/vkd10/plix/web/WebClient");
    // Waits until the post is inside Java. A cancel that came earlier would make the post fail
    // without calling Java, and the abort would not be exercised. The argument must be a jlong,
    // since a variadic call does not convert a plain int to the J of the signature.
    const jboolean started = threadEnv->CallStaticBooleanMethod(
        clientClass, threadEnv->GetStaticMethodID(clientClass, "awaitPosting", "(J)Z"), jlong{60000});
    EXPECT_FALSE(threadEnv->ExceptionCheck());
    // Does not stop the thread's work on failure: the cancel below must still run, or the main
    // thread could stay in the blocked post.
    EXPECT_TRUE(started);
    client.cancel();
    Jvm::detachCurrentThread();
  });
  const auto error = failureOf([&] { client.postJson("h", "/", json("{}"), false); });
  canceller.join();
  EXPECT_EQ(error.code(), LIBPLIX_ERROR_NO_CONNECTION);
  EXPECT_EQ(error.description(), L"java.lang.IllegalStateException: post aborted");
  // Cancelled for good: the next post does not reach Java.
  EXPECT_EQ(failureOf([&] { client.postJson("h", "/", json("{}"), false); }).code(), LIBPLIX_ERROR_NO_CONNECTION);
  // The one call is the aborted post.
  EXPECT_EQ(Script::calls("WebClient.post"), 1);
}

TEST_F(WebClientOnJvm, DestroyingTheClientAbortsItsJavaClient) {
  {
    // The inner scope ends the client's life before the count is read.
    AndroidWebClient client;
    ASSERT_TRUE(client.init());
  }
  EXPECT_EQ(Script::calls("WebClient.cancel"), 1);
}

TEST_F(WebClientOnJvm, ThousandsOfPostsLeaveNoReferenceBehind) {
  AndroidWebClient client;
  for (int i = 0; i < 2000; ++i) {
    Script::reset();
    // Calling init in every round also replaces the Java client each time, so references kept to
    // old clients are put to the test along with those made by a post.
    ASSERT_TRUE(client.init());
    ASSERT_EQ(client.postJson("h", "/p", json("{\"n\":1}"), true).code, 200);
  }
}

}  // namespace
}  // namespace Plix10::Web
