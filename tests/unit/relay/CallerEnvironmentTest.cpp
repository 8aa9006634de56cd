// The launcher's environment: the CGI variables the launcher reads, the
// headers as HTTP_*, and what must never get in.
#include "relay/CallerEnvironment.h"

#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace {

// Turns "NAME=value" entries into a map the tests can compare whole or look up by name. The cut is
// at the first '=', so "QUERY_STRING=x=1" gives QUERY_STRING the value "x=1". emplace keeps the
// first of two equal names and reports the second, so a variable given twice fails the test
// instead of vanishing in the map.
std::map<std::string, std::string> asMap(const std::vector<std::string>& environment) {
  std::map<std::string, std::string> variables;
  for (const auto& variable : environment) {
    auto equals = variable.find('=');
    EXPECT_NE(equals, std::string::npos) << variable;
    EXPECT_TRUE(variables.emplace(variable.substr(0, equals), variable.substr(equals + 1)).second)
        << "twice: " << variable;
  }
  return variables;
}

// The request the tests start from, returned by value so that each can change its own. The two
// X-Forwarded-For headers differ in case on purpose: they must still be taken as one name and
// joined. tls keeps its default, which the HTTPS test counts on being false.
CallerRequest upgrade() {
  CallerRequest request;
  request.remoteAddress = "192.0.2.7";
  request.remotePort = 50123;
  request.serverAddress = "127.0.0.1";
  request.serverPort = 8025;
  request.method = "GET";
  request.target = "/?x=1";
  request.headers = {{"Host", "club.example.org:8025"},
                     {"Origin", "http://club.example.org:8025"},
                     {"X-Forwarded-For", "203.0.113.9"},
                     {"x-forwarded-for", "198.51.100.2"},
                     {"Sec-WebSocket-Key", "abc=="}};
  return request;
}

TEST(CallerEnvironment, HoldsWhereTheCallerAndTheServerAreAndTheHeaders) {
  auto variables = asMap(callerEnvironment(upgrade(), "/usr/bin:/bin"));
  const std::map<std::string, std::string> expected = {
      {"PATH", "/usr/bin:/bin"},
      {"REMOTE_ADDR", "192.0.2.7"},
      {"REMOTE_HOST", "192.0.2.7"},
      {"REMOTE_PORT", "50123"},
      {"SERVER_NAME", "club.example.org"},
      {"SERVER_PORT", "8025"},
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"SERVER_SOFTWARE", "vorq-relay"},
      {"GATEWAY_INTERFACE", "CGI/1.1"},
      {"REQUEST_METHOD", "GET"},
      {"REQUEST_URI", "/?x=1"},
      {"SCRIPT_NAME", "/"},
      {"PATH_INFO", ""},
      {"QUERY_STRING", "x=1"},
      {"HTTP_HOST", "club.example.org:8025"},
      {"HTTP_ORIGIN", "http://club.example.org:8025"},
      // Two headers of one name, in the order they came: a proxy's chain.
      {"HTTP_X_FORWARDED_FOR", "203.0.113.9, 198.51.100.2"},
      {"HTTP_SEC_WEBSOCKET_KEY", "abc=="},
  };
  // Comparing whole maps makes an extra variable fail as surely as a missing or wrong one.
  // SERVER_NAME is the Host without its port, while HTTP_HOST keeps the header's full value.
  EXPECT_EQ(variables, expected);
}

TEST(CallerEnvironment, SaysHttpsOnlyUnderTls) {
  CallerRequest request = upgrade();
  EXPECT_EQ(asMap(callerEnvironment(request, "")).count("HTTPS"), 0u);
  request.tls = true;
  EXPECT_EQ(asMap(callerEnvironment(request, "")).at("HTTPS"), "on");
}

// A colon inside the brackets belongs to the address: "[2001:db8::1]:8025" loses only ":8025", and
// the same address without a port stays whole.
TEST(CallerEnvironment, ServerNameFallsBackToTheAddressAndKeepsIpv6Brackets) {
  struct NameCase {
    const char* host;
    const char* serverName;
  };
  for (const auto& [host, serverName] : {NameCase{"[2001:db8::1]:8025", "[2001:db8::1]"},
                                         NameCase{"[2001:db8::1]", "[2001:db8::1]"}, NameCase{"club", "club"}}) {
    CallerRequest request = upgrade();
    request.headers = {{"Host", host}};
    EXPECT_EQ(asMap(callerEnvironment(request, "")).at("SERVER_NAME"), serverName) << host;
  }
  CallerRequest hostless = upgrade();
  hostless.headers.clear();
  EXPECT_EQ(asMap(callerEnvironment(hostless, "")).at("SERVER_NAME"), "127.0.0.1");
}

// "Proxy" would turn into HTTP_PROXY, which many HTTP clients read as their proxy setting.
// "Bad_Name" would get the same variable as a header called "Bad-Name". Among control bytes the
// tab is the exception and is kept.
TEST(CallerEnvironment, LeavesOutProxyOddNamesControlBytesAndNoPathWhenNoneGiven) {
  CallerRequest request = upgrade();
  // The length 3 keeps the NUL and the 'b' after it in the value; built from the bare literal, the
  // string would end after "a".
  request.headers = {{"Proxy", "http://evil.example:3128"}, {"Bad_Name", "1"},         {"Bad Name", "1"}, {"", "1"},
                     {"X-Null", std::string("a\0b", 3)},    {"X-Escape", "a\x1b[2Jb"}, {"X-Tab", "a\tb"}};
  auto variables = asMap(callerEnvironment(request, ""));
  EXPECT_EQ(variables.count("PATH"), 0u);
  EXPECT_EQ(variables.count("HTTP_PROXY"), 0u);
  EXPECT_EQ(variables.count("HTTP_BAD_NAME"), 0u);
  EXPECT_EQ(variables.count("HTTP_X_NULL"), 0u);
  EXPECT_EQ(variables.count("HTTP_X_ESCAPE"), 0u);
  EXPECT_EQ(variables.at("HTTP_X_TAB"), "a\tb");
  // Seven headers go in and only X-Tab may come out. The count also catches "Bad Name" and the
  // empty name, whatever spelling they might have been given.
  auto http =
      std::count_if(variables.begin(), variables.end(), [](const auto& v) { return v.first.starts_with("HTTP_"); });
  EXPECT_EQ(http, 1);
}

}  // namespace
