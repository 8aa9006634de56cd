// vorq-web's settings as door.conf's reader checks them: what the relay and a
// browser take is kept (an IPv6 address put in brackets), anything else is
// refused with the line, the reason and, for origins, the fix.
#include "door/WebSettings.h"

#include <string>

#include <gtest/gtest.h>

#include "door/DoorConfig.h"
#include "support/RefusalOf.h"

namespace {

using Check = std::string (*)(const std::string&, const std::string&);

// Turns both results of a check into one string, so that a single table can hold accepted and
// refused values. The "at: " stands where door.conf's reader puts file and line, and shows that
// each refusal begins with the place it was given.
std::string outcome(Check check, const std::string& value) {
  std::string kept;
  std::string refusal = refusalOf([&] { kept = check(value, "at: "); });
  // The word "kept" sets an accepted value apart from a refusal, even an empty one: origins takes
  // "" and gives "kept " with nothing after it.
  return refusal == "accepted" ? "kept " + kept : refusal;
}

TEST(WebSettings, KeepsWhatTheRelayTakesAndRefusesTheRest) {
  // Ends most refusals of a single origin. A value refused as "not a list of origins" and an IPv6
  // host without brackets have messages that do without it.
  const std::string fix =
      "; fix: write each as scheme://host[:port] with nothing after it, such as https://club.example.org or "
      "http://club.example.org:8025";
  // Several rows fix which check comes first. A value with a colon gets its brackets before it is
  // checked as IPv6, so "[::1" is reported as '[[::1]'. A slash at the end has its own message,
  // ahead of the one for paths. A space in origins is refused before the list is split, while one
  // comma at the end is kept. A port of 99999 is out of range, but the six digits of 123456 count
  // as no number.
  const struct {
    Check check;
    std::string value, outcome;
  } cases[] = {
      {WebSettings::address, "127.0.0.1", "kept 127.0.0.1"},
      {WebSettings::address, "club-1.example.org", "kept club-1.example.org"},
      {WebSettings::address, "::1", "kept [::1]"},
      {WebSettings::address, "[::1]", "kept [::1]"},
      {WebSettings::address, "", "at: the address '' is not an address or a host name"},
      {WebSettings::address, "127.0.0.1;rm", "at: the address '127.0.0.1;rm' is not an address or a host name"},
      {WebSettings::address, "[127.0.0.1]",
       "at: the address '[127.0.0.1]' is not an address or a host name (brackets go around an IPv6 address only)"},
      {WebSettings::address, "::1x", "at: the address '[::1x]' is not an IPv6 address (write it as ::1 or [::1])"},
      {WebSettings::address, "[::1", "at: the address '[[::1]' is not an IPv6 address (write it as ::1 or [::1])"},
      {WebSettings::port, "8025", "kept 8025"},
      {WebSettings::port, "1", "kept 1"},
      {WebSettings::port, "65535", "kept 65535"},
      {WebSettings::port, "0", "at: the port 0 is not between 1 and 65535"},
      {WebSettings::port, "65536", "at: the port 65536 is not between 1 and 65535"},
      {WebSettings::port, "000080000", "at: the port 000080000 is not between 1 and 65535"},
      {WebSettings::port, "80a", "at: the port '80a' is not a number"},
      {WebSettings::port, "", "at: the port '' is not a number"},
      {WebSettings::origins, "", "kept "},
      {WebSettings::origins, "https://club.example.org,club.example.net:8443,http://[::1]:8025,",
       "kept https://club.example.org,club.example.net:8443,http://[::1]:8025,"},
      {WebSettings::origins, "evil.example/$(id)", "at: web-origin = 'evil.example/$(id)' is not a list of origins"},
      {WebSettings::origins, "a.example, b.example",
       "at: web-origin = 'a.example, b.example' is not a list of origins"},
      {WebSettings::origins, "a.example,,b.example", "at: web-origin: an empty origin in 'a.example,,b.example'" + fix},
      {WebSettings::origins, "https://club.example.org/",
       "at: web-origin: 'https://club.example.org/' ends in a slash, which no browser sends (every page would get "
       "403)" +
           fix},
      {WebSettings::origins, "https://club.example.org/vorq",
       "at: web-origin: 'https://club.example.org/vorq' has a path or a scheme the relay does not take; an origin "
       "is no more than scheme, host and port" +
           fix},
      {WebSettings::origins, "ftp://club.example.org",
       "at: web-origin: 'ftp://club.example.org' has a path or a scheme the relay does not take; an origin is no "
       "more than scheme, host and port" +
           fix},
      {WebSettings::origins, "http://::1:8025",
       "at: web-origin: 'http://::1:8025': an IPv6 host goes in brackets, as in http://[::1]:8025"},
      {WebSettings::origins, "http://:8025", "at: web-origin: 'http://:8025' has no host" + fix},
      {WebSettings::origins, "a.example:80a", "at: web-origin: 'a.example:80a' has a port that is not a number" + fix},
      {WebSettings::origins, "[::1]:123456", "at: web-origin: '[::1]:123456' has a port that is not a number" + fix},
      {WebSettings::origins, "a.example,b.example:99999",
       "at: web-origin: 'b.example:99999' has a port that is not between 1 and 65535" + fix},
      {WebSettings::origins, "[a]b]", "at: web-origin: '[a]b]' has a port that is not a number" + fix},
  };
  // The third member is bound as expected, because the name outcome would hide the function called
  // here.
  for (const auto& [check, value, expected] : cases) EXPECT_EQ(outcome(check, value), expected) << value;
}

// Runs the same checks through parse() and take(), to show that the place is passed on and that
// the stored value is the checked one, not the text as written.
TEST(WebSettings, DoorConfRefusesThemWithTheLineAndKeepsTheBracketedForm) {
  const std::string paths = "issue = /i\nspool = /s\napplications = /a\nvorq = /v\ncommand = /c\n";
  DoorConfig config = DoorConfig::parse("door.conf", paths + "web-address = ::1\n");
  EXPECT_EQ(config.webAddress, "[::1]");
  // No web-port was given, so this is the default, and the value that the refused take() below
  // must leave alone.
  EXPECT_EQ(config.webPort, "8025");
  // The five required lines come first, so the line under test is the sixth.
  const std::pair<std::string, std::string> refused[] = {
      {"web-port = 0\n", "door.conf:6: the port 0 is not between 1 and 65535"},
      {"web-address = a b\n", "door.conf:6: the address 'a b' is not an address or a host name"},
      {"web-origin = x/\n", "door.conf:6: web-origin: 'x/' ends in a slash"},
  };
  // Only the start is compared, since the refusal of an origin goes on with its reason and the
  // fix.
  for (const auto& [line, message] : refused)
    EXPECT_TRUE(refusalOf([&] { DoorConfig::parse("door.conf", paths + line); }).starts_with(message)) << line;
  // The options vorq-web passes are checked as the lines are, without a line.
  EXPECT_EQ(refusalOf([&] { config.take("web-port", "65536", ""); }), "the port 65536 is not between 1 and 65535");
  // A refused value must not be stored: the check has to come before the assignment, or the
  // configuration would now hold 65536.
  EXPECT_EQ(config.webPort, "8025");
}

}  // namespace
