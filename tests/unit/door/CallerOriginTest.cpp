// Where a caller comes from: what sshd, websocketd and a drop file say,
// checked before it goes into a name.
#include "door/CallerOrigin.h"
#include "door/DropFileFacts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

// Checks how a caller's address and port are derived from an SSH connection string, a pair of
// remote values, or a drop file that may name an open socket. Each source yields the same pair,
// and a part that fails its check is replaced by a fixed word or "0", so the rest of the program
// can always build a name from it. The socket case needs a real loopback connection, since the
// address is asked of the descriptor itself.
struct OriginCase {
  const char* given;
  std::string address;
  std::string port;
};

TEST(CallerOrigin, TakesSshConnectionApartAndChecksIt) {
  // Address and port are judged apart: a bad address becomes "unknown" and keeps its port 22, and
  // a bad or absent port becomes "0" beside a good address. 123456 is refused for being beyond any
  // port number. An unset or empty variable means a local caller, not an unknown one.
  const OriginCase cases[] = {
      {"192.0.2.7 50022 192.0.2.1 22", "192.0.2.7", "50022"},
      {"2001:db8::a 4000 2001:db8::1 22", "2001:db8::a", "4000"},
      {nullptr, "local", "0"},
      {"", "local", "0"},
      {"host-name 22 x 22", "unknown", "22"},
      {"1.2.3.4 ../x 5.6.7.8 22", "1.2.3.4", "0"},
      {"1.2.3.4", "1.2.3.4", "0"},
      {"1.2.3.4 123456 x", "1.2.3.4", "0"},
  };
  for (const auto& [given, address, port] : cases) {
    CallerOrigin origin = CallerOrigin::fromSshConnection(given);
    EXPECT_EQ(origin.address, address) << (given ? given : "(unset)");
    EXPECT_EQ(origin.port, port) << (given ? given : "(unset)");
  }
}

TEST(CallerOrigin, ChecksWebsocketdsRemoteAddress) {
  EXPECT_EQ(CallerOrigin::fromRemote("127.0.0.1", "41000").address, "127.0.0.1");
  EXPECT_EQ(CallerOrigin::fromRemote("127.0.0.1", "41000").port, "41000");
  EXPECT_EQ(CallerOrigin::fromRemote(nullptr, nullptr).address, "unknown");
  EXPECT_EQ(CallerOrigin::fromRemote("a-b/c", "x").address, "unknown");
  EXPECT_EQ(CallerOrigin::fromRemote("a-b/c", "x").port, "0");
}

TEST(CallerOrigin, ASocketsPeerOrTheDropFilesNode) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  // The bind asked for port 0, so the system picked one. Reading it back puts the real port into
  // address for the connect below.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  int caller = ::socket(AF_INET, SOCK_STREAM, 0);
  // Returns before the accept, because the listen queue holds the connection. That lets one thread
  // play both ends.
  ASSERT_EQ(::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int door = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(door, 0);
  sockaddr_in callerAddress{};
  // The earlier call may have rewritten size, so it is set again for this address.
  size = sizeof callerAddress;
  ::getsockname(caller, reinterpret_cast<sockaddr*>(&callerAddress), &size);

  TempFolder folder;
  const std::string callerPort = std::to_string(ntohs(callerAddress.sin_port));
  const OriginCase cases[] = {
      {"telnet socket", "127.0.0.1", callerPort},
      {"local", "node3", "0"},
      {"not a socket", "node3", "0"},
  };
  // The first line is the connection type and the second the descriptor. Only type 2 with a
  // descriptor that is a connected socket gives an address; otherwise the eleventh line, the node
  // number 3, makes "node3". The first file ends its lines in CR LF and the others in LF, and both
  // must be read alike.
  const std::string dropFiles[] = {
      "2\r\n" + std::to_string(door) + "\r\n38400\r\nClub BBS\r\n1\r\nA B\r\nab\r\n10\r\n60\r\n1\r\n3\r\n",
      "0\n0\n38400\nClub BBS\n1\nA B\nab\n10\n60\n1\n3\n",
      "2\n0\n38400\nClub BBS\n1\nA B\nab\n10\n60\n1\n3\n",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    folder.write("door32.sys", dropFiles[i]);
    CallerOrigin origin = CallerOrigin::fromDropFile((folder.path() / "door32.sys").string());
    EXPECT_EQ(origin.address, cases[i].address) << cases[i].given;
    EXPECT_EQ(origin.port, cases[i].port) << cases[i].given;
  }
  // Reads the file the last round of the loop left behind, which is of type 2.
  EXPECT_EQ(DropFileFacts::read((folder.path() / "door32.sys").string()).commType, 2);
  EXPECT_EQ(CallerOrigin::fromDropFile((folder.path() / "missing").string()).address, "node0");
  EXPECT_FALSE(CallerOrigin::fromSocket(::open("/dev/null", O_RDONLY)));
  ::close(door);
  ::close(caller);
  ::close(listener);
}

}  // namespace
