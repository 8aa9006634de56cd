// The caller behind a reverse proxy: the header is taken from the proxies
// door.conf names and from nobody else.
#include "door/TrustedProxies.h"

#include <string>

#include <gtest/gtest.h>

#include "door/DoorConfig.h"
#include "door/DoorRefusal.h"

namespace {

const std::string paths =
    "issue = /srv/issue\nspool = /var/spool/work\napplications = /var/spool/applications\n"
    "vorq = /usr/bin/vorq\ncommand = /usr/bin/vorq-command\n";

TEST(TrustedProxies, TheCallerIsTheLastForwardedAddressOnlyFromATrustedPeer) {
  // The list may be written with or without a space after the comma.
  TrustedProxies proxies = TrustedProxies::parse("10.0.0.5, ::1,192.0.2.1", "door.conf:3: ");
  struct Case {
    const char* peer;
    const char* forwardedFor;
    const char* address;
    const char* port;
  } cases[] = {
      {"10.0.0.5", "198.51.100.7", "198.51.100.7", "0"},
      // Only the last entry is the proxy's word; the ones before are the caller's.
      {"10.0.0.5", "6.6.6.6, 198.51.100.7", "198.51.100.7", "0"},
      {"10.0.0.5", "6.6.6.6,7.7.7.7, 198.51.100.7", "198.51.100.7", "0"},
      {"::1", "2001:db8:0:0::7", "2001:db8::7", "0"},
      {"::ffff:10.0.0.5", "198.51.100.7", "198.51.100.7", "0"},
      {"0:0:0:0:0:0:0:1", " 198.51.100.8 ", "198.51.100.8", "0"},
      {"[::1]", "[2001:db8::9]", "2001:db8::9", "0"},
      // From anyone else the header is ignored.
      {"203.0.113.9", "198.51.100.7", "203.0.113.9", "4567"},
      {"10.0.0.6", "198.51.100.7", "10.0.0.6", "4567"},
      // A trusted proxy that says nothing usable: the proxy stays the caller.
      {"10.0.0.5", nullptr, "10.0.0.5", "4567"},
      {"10.0.0.5", "", "10.0.0.5", "4567"},
      {"10.0.0.5", "198.51.100.7, unknown", "10.0.0.5", "4567"},
      {"10.0.0.5", "198.51.100.7;rm -rf", "10.0.0.5", "4567"},
  };
  for (const auto& c : cases) {
    CallerOrigin caller = proxies.callerOf({c.peer, "4567"}, c.forwardedFor);
    EXPECT_EQ(caller.address, c.address) << c.peer << " / " << (c.forwardedFor ? c.forwardedFor : "(unset)");
    EXPECT_EQ(caller.port, c.port) << c.peer;
  }
  // An empty list trusts nobody, so the header has no effect.
  EXPECT_EQ(TrustedProxies().callerOf({"10.0.0.5", "1"}, "198.51.100.7").address, "10.0.0.5");
}

TEST(TrustedProxies, DoorConfReadsTheSettingAndRefusesWhatIsNoAddress) {
  DoorConfig config = DoorConfig::parse("door.conf", paths + "web-trusted-proxy = 127.0.0.1, ::1\n");
  EXPECT_TRUE(config.webTrustedProxies.trusts("127.0.0.1"));
  EXPECT_TRUE(config.webTrustedProxies.trusts("::1"));
  EXPECT_FALSE(config.webTrustedProxies.trusts("127.0.0.2"));
  EXPECT_TRUE(DoorConfig::parse("door.conf", paths).webTrustedProxies.empty());
  // Names, ranges and lists split by spaces are refused, and so is an empty entry. Leaving the
  // setting out gives an empty list, but writing it with no value is an error.
  for (const char* bad : {"proxy.example.org", "10.0.0.0/8", "127.0.0.1,", "", "127.0.0.1 ::1"}) {
    try {
      DoorConfig::parse("door.conf", paths + "web-trusted-proxy = " + bad + "\n");
      ADD_FAILURE() << bad << " accepted";
    } catch (const DoorRefusal& refusal) {
      // rfind() with position 0 can match only at the start, which makes this a test of the
      // prefix.
      EXPECT_EQ(std::string(refusal.what()).rfind("door.conf:6: web-trusted-proxy: '", 0), 0u) << refusal.what();
      EXPECT_NE(std::string(refusal.what()).find("is not an IPv4 or IPv6 address"), std::string::npos);
    }
  }
}

}  // namespace
