// The Origin rule: the server's own page by Host, or the sites listed; a
// missing, opaque or malformed Origin is never allowed.
#include "relay/OriginRule.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "relay/RelayRefusal.h"

namespace {

// An origin of nullopt stands for a request without the header, which differs from the text "null"
// that browsers send for an opaque origin.
struct OriginCase {
  std::optional<std::string> origin;
  std::string host;
  bool allowed;
};

// Asks the rule about each case in turn. The check is not fatal, so one wrong answer still lets
// the remaining cases run, and the message names the origin and Host at fault.
void expectCases(const OriginRule& rule, std::initializer_list<OriginCase> cases) {
  for (const auto& [origin, host, allowed] : cases) {
    // The view stays empty when there is no header, rather than becoming an empty text. It points
    // into the case's own string, which outlives the call.
    std::optional<std::string_view> given;
    if (origin) given = *origin;
    EXPECT_EQ(rule.allows(given, host), allowed) << (origin ? *origin : "(none)") << " on Host " << host;
  }
}

TEST(OriginRule, SameOriginMatchesTheHostThePageWasCalledBy) {
  expectCases(OriginRule::sameOrigin(), {
                                            {"http://127.0.0.1:8025", "127.0.0.1:8025", true},
                                            {"http://Club.Example.org", "club.example.org", true},
                                            {"https://club.example.org", "club.example.org:443", true},
                                            {"http://club.example.org:80", "club.example.org", true},
                                            {"http://[::1]:8025", "[::1]:8025", true},
                                            {std::nullopt, "127.0.0.1:8025", false},
                                            {"null", "127.0.0.1:8025", false},
                                            {"http://127.0.0.1:8026", "127.0.0.1:8025", false},
                                            {"http://localhost:8025", "127.0.0.1:8025", false},
                                            {"https://club.example.org", "club.example.org:80", false},
                                            {"http://elsewhere.example", "club.example.org", false},
                                            {"http://club.example.org.evil", "club.example.org", false},
                                            {"http://club.example.org/path", "club.example.org", false},
                                            {"ftp://club.example.org", "club.example.org", false},
                                            {"http://127.0.0.1:8025", "", false},
                                        });
}

// What an entry leaves out decides how wide it is. With a scheme and no port it means that
// scheme's default port, so ":8443" fails for the first site. With a port and no scheme it takes
// http and https, but only on 8443. The bare "Any.Example" takes either scheme and any port. The
// empty item between the two commas is skipped, and the server's own address gets no pass unless
// it is listed.
TEST(OriginRule, ListedSitesMatchBySchemeHostAndPortWhereGiven) {
  OriginRule rule = OriginRule::listed("https://club.example.org,club.example.net:8443,,Any.Example");
  expectCases(rule, {
                        // The Host does not matter: behind a proxy it is the proxy's.
                        {"https://club.example.org", "127.0.0.1:8025", true},
                        {"https://club.example.org:443", "127.0.0.1:8025", true},
                        {"http://club.example.org", "127.0.0.1:8025", false},
                        {"https://club.example.org:8443", "127.0.0.1:8025", false},
                        {"http://club.example.net:8443", "x", true},
                        {"https://club.example.net:8443", "x", true},
                        {"https://club.example.net", "x", false},
                        {"http://any.example:1234", "x", true},
                        {"https://any.example", "x", true},
                        {"http://127.0.0.1:8025", "127.0.0.1:8025", false},
                        {std::nullopt, "x", false},
                        {"null", "x", false},
                    });
}

// An empty item is skipped within a list, but a list with nothing else in it, "" or ",", is
// refused. So is one bad entry: a scheme other than http or https, a path, a space, an unclosed
// bracket, or a port that is no number or lies outside 1 to 65535.
TEST(OriginRule, RefusesAListThatIsNotOrigins) {
  for (const char* list : {"", ",", "gopher://club.example.org", "club.example.org:0", "club.example.org:99999",
                           "club example.org", "https://club.example.org/path", "[::1", "host:port"}) {
    EXPECT_THROW(OriginRule::listed(list), RelayRefusal) << list;
  }
}

}  // namespace
