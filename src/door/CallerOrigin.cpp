// Checking what the caller's side says about where it is.
#include "door/CallerOrigin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "door/DropFileFacts.h"

namespace {

// Lets through 1 to 45 characters of hex digits, dots and colons; 45 is INET6_ADDRSTRLEN less its
// terminator. A slash or space therefore never reaches a file name or the session note. An address
// with a zone such as "%eth0" becomes "unknown", since '%' is not in the set.
std::string checkedAddress(std::string_view text, const char* otherwise) {
  if (text.empty() || text.size() > 45) return otherwise;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':'))
      return "unknown";
  return std::string(text);
}

// The port stays text, so one to five digits pass as written and anything else becomes "0". The
// result is never empty, which the note's digits-only port field relies on.
std::string checkedPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return "0";
  for (char c : text)
    if (c < '0' || c > '9') return "0";
  return std::string(text);
}

}  // namespace

CallerOrigin CallerOrigin::fromSshConnection(const char* value) {
  std::string_view text = value ? value : "";
  auto first = text.find_first_not_of(' ');
  // Null, empty and all-blank values all end here as a local caller.
  if (first == std::string_view::npos) return {"local", "0"};
  text.remove_prefix(first);
  auto space = text.find(' ');
  std::string_view address = text.substr(0, space);
  std::string_view rest = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  // With nothing left, find_first_not_of gives npos; the min turns that into the view's size,
  // because remove_prefix must not go past the end.
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  return {checkedAddress(address, "unknown"), checkedPort(rest.substr(0, rest.find(' ')))};
}

CallerOrigin CallerOrigin::fromRemote(const char* address, const char* port) {
  return {checkedAddress(address ? address : "", "unknown"), checkedPort(port ? port : "")};
}

std::optional<CallerOrigin> CallerOrigin::fromSocket(int fd) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  // getpeername doubles as the test of the descriptor: a plain file or an unconnected socket fails
  // it and gives none.
  if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return std::nullopt;
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&peer);
    if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return std::nullopt;
    return CallerOrigin{text, std::to_string(ntohs(in->sin_port))};
  }
  if (peer.ss_family == AF_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&peer);
    if (!::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) return std::nullopt;
    return CallerOrigin{text, std::to_string(ntohs(in6->sin6_port))};
  }
  return std::nullopt;
}

CallerOrigin CallerOrigin::fromDropFile(const std::string& path) {
  DropFileFacts facts = DropFileFacts::read(path);
  // The range is checked while the handle is still a long, so the cast to int below cannot change
  // it. A handle that turns out to have no IPv4 or IPv6 peer falls through to the node name, for
  // example "node3", or "node0" without a node.
  if (facts.commType == 2 && facts.handle > 0 && facts.handle < 65536) {
    if (auto peer = fromSocket(static_cast<int>(facts.handle))) return *peer;
  }
  return {"node" + (facts.node.empty() ? std::string("0") : facts.node), "0"};
}
