// The relay's command line as vorq-web gives it, and what it refuses.
#include "relay/RelaySettings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "relay/RelayRefusal.h"

namespace {

using Arguments = std::vector<std::string>;

// Both "--name=value" and "--name value" are read, up to the bare "--". What follows belongs to
// the launcher and is passed on untouched: its "--port=1" must not replace the relay's 9000. The
// brackets around an IPv6 address are dropped.
TEST(RelaySettings, ReadsEverySettingInEitherFormAndTheLauncherAfterTheDashes) {
  auto settings = RelaySettings::read({"--address=[::1]", "--port", "9000", "--page=/srv/page", "--origin",
                                       "https://club.example.org", "--sslcert", "c.pem", "--sslkey=k.pem", "--lines=7",
                                       "--launchers", "9", "--", "/usr/sbin/vorq-door", "-f", "/etc/vorq/door.conf",
                                       "--web", "--port=1"});
  EXPECT_EQ(settings.address, "::1");
  EXPECT_EQ(settings.port, 9000);
  EXPECT_EQ(settings.page, "/srv/page");
  EXPECT_EQ(settings.origins, "https://club.example.org");
  EXPECT_TRUE(settings.tls());
  EXPECT_EQ(settings.certificate, "c.pem");
  EXPECT_EQ(settings.privateKey, "k.pem");
  EXPECT_EQ(settings.lines, 7);
  // A count given outright stands as it is; the default for 7 lines would have been 17.
  EXPECT_EQ(settings.launchers, 9);
  EXPECT_EQ(settings.command, (Arguments{"/usr/sbin/vorq-door", "-f", "/etc/vorq/door.conf", "--web", "--port=1"}));
}

TEST(RelaySettings, DefaultsToLoopbackSameOriginAndTenSpareLaunchers) {
  auto settings = RelaySettings::read({"--page", "/p", "--lines", "999", "--", "door"});
  EXPECT_EQ(settings.address, "127.0.0.1");
  EXPECT_EQ(settings.port, 8025);
  EXPECT_FALSE(settings.origins);
  EXPECT_FALSE(settings.tls());
  // Without --launchers the count is the lines plus ten: 999 + 10 = 1009.
  EXPECT_EQ(settings.launchers, 1009);
  // Help is answered without --page or a launcher, whose absence is otherwise refused.
  EXPECT_TRUE(RelaySettings::read({"--help"}).help);
}

// The usage flag tells two kinds of refusal apart. It is true when the command line itself is
// wrong, with a part missing, unknown or without its partner, and false when a setting is there
// but its value is bad. "80a" shows that a number must fill the whole value, and "--page" as the
// last argument has no value to take.
TEST(RelaySettings, RefusesBadValuesAndMissingPartsWithOneMessageEach) {
  struct Case {
    Arguments arguments;
    std::string words;
    bool usage;
  };
  const Case cases[] = {
      {{"--page", "/p", "--port", "0", "--", "d"}, "not a number from 1 to 65535", false},
      {{"--page", "/p", "--port", "65536", "--", "d"}, "not a number from 1 to 65535", false},
      {{"--page", "/p", "--port", "80a", "--", "d"}, "not a number from 1 to 65535", false},
      {{"--page", "/p", "--lines", "0", "--", "d"}, "--lines", false},
      {{"--page", "/p", "--launchers", "-1", "--", "d"}, "--launchers", false},
      {{"--page", "/p", "--address", "[]", "--", "d"}, "not an address", false},
      {{"--page", "/p", "--address", "a b", "--", "d"}, "not an address", false},
      {{"--page", "/p", "--origin", "evil.example/$(id)", "--", "d"}, "origin", false},
      {{"--page", "/p", "--sslcert", "c.pem", "--", "d"}, "--sslcert and --sslkey go together", true},
      {{"--page", "/p", "--"}, "no launcher", true},
      {{"--page", "/p"}, "no launcher", true},
      {{"--", "d"}, "--page is missing", true},
      {{"--page"}, "--page needs a value", true},
      {{"--what", "--", "d"}, "unknown argument '--what'", true},
  };
  for (const auto& [arguments, words, usage] : cases) {
    std::string joined;
    for (const auto& argument : arguments) joined += argument + " ";
    try {
      RelaySettings::read(arguments);
      // Reached only when read() returned without throwing. The failure is recorded and the loop
      // goes on to the next case.
      ADD_FAILURE() << "accepted: " << joined;
    } catch (const RelayRefusal& refusal) {
      // Only a part of the message is compared, so its wording may grow as long as it still
      // contains the words of the case.
      EXPECT_NE(std::string(refusal.what()).find(words), std::string::npos) << joined << ": " << refusal.what();
      EXPECT_EQ(refusal.usageError, usage) << joined;
    }
  }
}

}  // namespace
