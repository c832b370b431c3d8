#include <gmock/gmock.h>

#include <map>
#include <thread>

#include "support/child_process.hpp"
#include "support/loopback_server.hpp"
#include "support/temporary_folder.hpp"
#include "tests/support/http_answers.hpp"
#include "zavelo/platform/curl_http_session.hpp"

namespace zavelo {
namespace {

using std::chrono_literals::operator""ms;
using test::fetch;
using test::get;
using test::HttpAnswers;
using test::LoopbackServer;
using test::ReceivedRequest;
using test::ServerConnection;
using testing::HasSubstr;
using Kind = HttpFailure::Kind;

/// What comes of a request to a server that sends these bytes and then hangs up.
HttpReply replyTo(const std::string& bytes, std::size_t limit = 1000) {
  LoopbackServer server([&](const ReceivedRequest&, ServerConnection& connection) {
    connection.send(bytes);
    connection.close();
  });
  CurlHttpSession session;
  auto request = get(server.url());
  request.replyLimit = limit;
  return fetch(session, request);
}

void hold(const ReceivedRequest&, ServerConnection& connection) {
  connection.hold();
}

void expectFailure(const HttpReply& reply, Kind kind, const std::string& text) {
  ASSERT_TRUE(reply.failure);
  EXPECT_EQ(reply.failure->kind, kind) << reply.failure->description;
  EXPECT_THAT(reply.failure->description, HasSubstr(text));
}

TEST(CurlHttpFailure, UnreachableHostIsNamedWithoutTheRestOfTheAddress) {
  CurlHttpSession session;
  const auto reply = fetch(session, get("http://me:secret@127.0.0.1:1/p?token=hidden"));
  EXPECT_FALSE(reply.status);
  ASSERT_TRUE(reply.failure);
  EXPECT_EQ(reply.failure->kind, Kind::unreachable);
  EXPECT_EQ(reply.failure->description, "cannot connect to 127.0.0.1:1: Connection refused");
  expectFailure(fetch(session, get("https://nowhere.invalid/")), Kind::unreachable,
                "cannot find the host nowhere.invalid");
}

TEST(CurlHttpFailure, DamagedReplyIsNamedBesideItsStatus) {
  struct Case {
    const char* bytes;
    std::optional<int> status;
    const char* text;
  };
  const std::string packed = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: ";
  const std::string plain = packed + "5\r\n\r\nplain";
  const std::string damaged =
      packed + "18\r\n\r\n\x1f\x8b\x08\x01\x01\x01\x01\x01\x01\x03\xff\xff\xff\xff\xff\xff\xff\xff";
  for (const auto& [bytes, status, text] : std::initializer_list<Case>{
           {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nsome", 200, "inside the body"},
           {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n64\r\nsome", 200,
            "inside the body"},
           {"HTTP/1.1 200 OK\r\nContent-Le", 200, "inside the header"},
           {"HTTP/1.1 200 OK\r\nX: 1\r\n", 200, "inside the header"},
           {"HTTP/1.1 20", std::nullopt, "127.0.0.1"},
           {"", std::nullopt, "was closed before the answer of 127.0.0.1:"},
           {"SSH-2.0-OpenSSH_9.2\r\n", std::nullopt, "does not answer in HTTP"},
           {plain.c_str(), 200, "cannot be unpacked"},
           {damaged.c_str(), 200, "cannot be unpacked"}}) {
    const auto reply = replyTo(bytes);
    expectFailure(reply, Kind::broken, text);
    EXPECT_EQ(reply.status, status) << bytes;
  }
}

TEST(CurlHttpFailure, BytesBehindTheAnnouncedLengthAreNotTheBody) {
  const auto reply = replyTo("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nsome more than that");
  EXPECT_FALSE(reply.failure);
  EXPECT_EQ(reply.body, "some");
}

TEST(CurlHttpFailure, ReplyLimitHoldsForAnnouncedAndForRealLength) {
  for (const auto& response :
       {"HTTP/1.1 200 OK\r\nContent-Length: 64000000\r\n\r\nx" + std::string(),
        "HTTP/1.1 200 OK\r\n\r\n" + std::string(1001, 'x')}) {
    const auto reply = replyTo(response);
    expectFailure(reply, Kind::tooLarge, "1000 bytes");
    EXPECT_EQ(reply.status, 200);
  }
  EXPECT_EQ(replyTo("HTTP/1.1 200 OK\r\n\r\n" + std::string(1000, 'x')).body.size(), 1000U);
}

TEST(CurlHttpFailure, ReplyLimitHoldsForWhatIsUnpacked) {
  LoopbackServer server([](const ReceivedRequest&, ServerConnection& connection) {
    connection.send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n");
    connection.send(std::string_view("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10));
    // A stored block (RFC 1951 section 3.2.4) of 65,535 bytes, not the last one.
    const std::string block = std::string("\x00\xff\xff\x00\x00", 5) + std::string(65535, '\0');
    for (int i = 0; i < 1024; ++i) connection.send(block);
    connection.close();
  });
  CurlHttpSession session;
  expectFailure(fetch(session, get(server.url())), Kind::tooLarge, "33554432 bytes");
}

TEST(CurlHttpFailure, TimesOutWhereverTheTransferStandsStill) {
  LoopbackServer server([](const ReceivedRequest& request, ServerConnection& connection) {
    if (request.target == "/body") connection.send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nx");
    connection.hold();
  });
  CurlHttpSession session({.idleTimeout = 100ms, .certificateAuthorities = {}});
  const auto plain = server.url().substr(4);
  // The last one waits for a TLS greeting that does not come.
  for (const auto& url : {server.url("/answer"), server.url("/body"), "https" + plain}) {
    const auto reply = fetch(session, get(url));
    expectFailure(reply, Kind::timedOut, "127.0.0.1");
    EXPECT_EQ(reply.status.has_value(), url == server.url("/body"));
  }
}

TEST(CurlHttpFailure, WaitingForAConnectionIsNotStandingStill) {
  LoopbackServer server([](const ReceivedRequest&, ServerConnection& connection) {
    // Always something to show, but the last calls get a connection after the time-out only.
    connection.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(60ms);
      connection.send("x");
    }
  });
  CurlHttpSession session({.idleTimeout = 1000ms, .certificateAuthorities = {}});
  HttpAnswers answers;
  for (int i = 0; i < 24; ++i) session.send(get(server.url()), answers.handler());
  for (const auto& reply : answers.take(24)) {
    EXPECT_FALSE(reply.failure) << reply.failure->description;
  }
}

TEST(CurlHttpFailure, DeadlineCoversTheWaitForAConnection) {
  LoopbackServer server([](const ReceivedRequest& request, ServerConnection& connection) {
    if (request.target == "/body") connection.send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nx");
    connection.hold();
  });
  HttpAnswers silent;  // outlives the session, whose end answers the calls
  CurlHttpSession session;
  auto request = get(server.url("/body"));
  request.deadline = 50ms;
  expectFailure(fetch(session, request), Kind::timedOut, "within the deadline of 50 ms");
  // More than curl's connections to one host, and more than it is given at a time.
  for (int i = 0; i < 100; ++i) session.send(get(server.url("/held")), silent.handler());
  server.waitForRequests(9);
  HttpAnswers answers;
  for (int i = 0; i < 3; ++i) session.send(request, answers.handler());
  request.deadline = std::chrono::milliseconds::max();
  session.send(request, silent.handler());
  for (const auto& reply : answers.take(3))
    expectFailure(reply, Kind::timedOut, "50 ms: the request was still waiting for a connection");
  EXPECT_EQ(silent.count(), 0U);
}

TEST(CurlHttpFailure, MalformedRequestsAreNotSent) {
  LoopbackServer server(
      [](const ReceivedRequest&, ServerConnection& connection) { connection.reply(200, ""); });
  CurlHttpSession session;
  for (const auto& url : std::vector<std::string>{"", "nonsense", "ftp://127.0.0.1/", "http://",
                                                  "http://a b/", "http://[::1/", "http://h:x/",
                                                  server.url("/a\r\nb"), server.url("/\0x")}) {
    if (url == server.url("/")) continue;
    expectFailure(fetch(session, get(url)), Kind::invalidRequest, "");
  }
  for (const auto& header : std::vector<HttpHeader>{
           {"X", "a\r\nX-Evil: 1"}, {"X-A\r\nB", "1"}, {"", "1"}, {"Content-Length", "9"}}) {
    auto request = get(server.url());
    request.headers = {header};
    expectFailure(fetch(session, request), Kind::invalidRequest, "header");
  }
  auto request = get(server.url());
  request.method = ZVHTTPMethod::head;
  request.body = "bytes";
  expectFailure(fetch(session, request), Kind::invalidRequest, "HEAD");
  request.method = ZVHTTPMethod::post;
  request.body = std::vector<HttpFormPart>{{"a", "b", "", "text/plain\r\nX-Evil: 1"}};
  expectFailure(fetch(session, request), Kind::invalidRequest, "form part");
  EXPECT_THAT(server.requests(), testing::IsEmpty());
}

TEST(CurlHttpFailure, CancelAndDestructionEndEachCallOnce) {
  LoopbackServer server(hold);
  HttpAnswers answers;
  std::vector<std::shared_ptr<HttpTask>> tasks;
  {
    CurlHttpSession session;
    session.send(get(server.url()), answers.handler())->cancel();
    for (int i = 0; i < 1000; ++i) {
      tasks.push_back(session.send(get(server.url()), answers.handler()));
    }
    server.waitForRequests(1);
    tasks.front()->cancel();
    tasks.front()->cancel();
    for (const auto& reply : answers.take(2)) expectFailure(reply, Kind::cancelled, "127.0.0.1");
  }
  EXPECT_EQ(answers.count(), 999U);
  for (const auto& reply : answers.take(999)) EXPECT_EQ(reply.failure->kind, Kind::cancelled);
  for (const auto& task : tasks) task->cancel();
  EXPECT_EQ(answers.count(), 0U);
}

TEST(CurlHttpFailure, ProcessMayExitWithCallsInFlight) {
  LoopbackServer server(hold);
  for (const auto* mode : {"exit-in-flight", "exit-in-handler"}) {
    test::ChildProcess child({ZAVELO_HTTP_CHILD, mode, server.url()});
    EXPECT_EQ(child.readLine(), "20 answered, then 1 more") << mode;
    EXPECT_EQ(child.wait(), 0) << mode;
  }
}

TEST(CurlHttpFailure, ProxyThatCannotBeUsedIsNamed) {
  LoopbackServer proxy(
      [](const ReceivedRequest&, ServerConnection& connection) { connection.reply(403, ""); });
  const auto expectLine = [](const std::string& proxyUrl, const char* url,
                             const std::string& line) {
    test::ChildProcess child({ZAVELO_HTTP_CHILD, "through-proxy", url, proxyUrl});
    EXPECT_EQ(child.readLine(), line);
  };
  expectLine("http://127.0.0.1:1", "http://example.test/",
             "unreachable: cannot connect to the proxy 127.0.0.1:1 on the way to example.test: "
             "Connection refused");
  expectLine("http://nowhere.invalid:1", "http://example.test/",
             "unreachable: cannot find the proxy on the way to example.test");
  expectLine(proxy.url(""), "https://example.test/",
             "unreachable: the proxy refuses to connect to example.test: status 403");
}

TEST(CurlHttpResources, WantOfAnyIsAFailureOfItsOwnAndPasses) {
  LoopbackServer server(
      [](const ReceivedRequest&, ServerConnection& connection) { connection.reply(200, ""); });
  for (const auto& [mode, line] :
       std::map<std::string, std::string>{{"no-descriptor-at-start", "no descriptor left"},
                                          {"no-descriptor-later", "no descriptor left"},
                                          {"no-descriptor-for-lookup", "no descriptor left"},
                                          {"no-thread", "no thread could be started"},
                                          {"no-thread-for-lookup", "no thread could be started"}}) {
#if defined(__SANITIZE_ADDRESS__)
    // UndefinedBehaviorSanitizer looks at an object by way of a pipe, for which there is none.
    if (mode.starts_with("no-descriptor")) continue;
#endif
    test::ChildProcess child({ZAVELO_HTTP_CHILD, mode, server.url()});
    EXPECT_THAT(child.readLine(), testing::StartsWith("noResources: " + line)) << mode;
    EXPECT_EQ(child.readLine(), "status 200") << mode;
    EXPECT_EQ(child.wait(), 0) << mode;
  }
}

TEST(CurlHttpResources, EveryAllocationOfTheCallerMayFail) {
  LoopbackServer server(
      [](const ReceivedRequest&, ServerConnection& connection) { connection.reply(200, ""); });
  test::ChildProcess child({ZAVELO_HTTP_CHILD, "no-memory", server.url()});
  EXPECT_EQ(child.readLine(), "each answered once");
  EXPECT_EQ(child.wait(), 0);
}

TEST(CurlHttpResources, NothingIsInheritedByProgramsThatTheAppStarts) {
  LoopbackServer server(hold);
  test::ChildProcess child({ZAVELO_HTTP_CHILD, "list-descriptors", server.url()});
  EXPECT_EQ(child.readLine(), "no more");
  EXPECT_EQ(child.wait(), 0);
}

TEST(CurlHttpResources, CallOfAForkedChildCompletes) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "ThreadSanitizer allows a forked child no threads, and the allocator of "
                  "AddressSanitizer may be locked when a process with threads forks";
#endif
  LoopbackServer server(
      [](const ReceivedRequest&, ServerConnection& connection) { connection.reply(200, ""); });
  test::ChildProcess child({ZAVELO_HTTP_CHILD, "fork", server.url()});
  EXPECT_EQ(child.readLine(), "20 children answered");
  EXPECT_EQ(child.wait(), 0);
}

TEST(CurlHttpTls, NamesAFileOfAuthoritiesThatIsNotThere) {
  CurlHttpSession session({.idleTimeout = 60'000ms, .certificateAuthorities = "/no/such/file.pem"});
  LoopbackServer server([](const ReceivedRequest&, ServerConnection&) {});
  expectFailure(fetch(session, get("https" + server.url().substr(4))), Kind::untrusted,
                "/no/such/file.pem");
}

}  // namespace
}  // namespace zavelo
