// Checking what the caller's side says about where it is.
#include "door/CallerOrigin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "system/FileDescriptor.h"

namespace {

std::string checkedAddress(std::string_view text, const char* otherwise) {
  if (text.empty() || text.size() > 45) return otherwise;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':'))
      return "unknown";
  return std::string(text);
}

std::string checkedPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return "0";
  for (char c : text)
    if (c < '0' || c > '9') return "0";
  return std::string(text);
}

/// A decimal number, or `otherwise`.
long numberOf(std::string_view text, long otherwise) {
  if (text.empty() || text.size() > 9) return otherwise;
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return otherwise;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return otherwise;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

}  // namespace

CallerOrigin CallerOrigin::fromSshConnection(const char* value) {
  std::string_view text = value ? value : "";
  auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {"local", "0"};
  text.remove_prefix(first);
  auto space = text.find(' ');
  std::string_view address = text.substr(0, space);
  std::string_view rest = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  return {checkedAddress(address, "unknown"), checkedPort(rest.substr(0, rest.find(' ')))};
}

CallerOrigin CallerOrigin::fromRemote(const char* address, const char* port) {
  return {checkedAddress(address ? address : "", "unknown"), checkedPort(port ? port : "")};
}

std::optional<CallerOrigin> CallerOrigin::fromSocket(int fd) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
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

DropFileFacts DropFileFacts::read(const std::string& path) {
  DropFileFacts facts;
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 65536) return facts;
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  std::string_view rest = text;
  for (int number = 1; number <= 11 && !rest.empty(); ++number) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (number == 1) facts.commType = static_cast<int>(numberOf(line, -1));
    if (number == 2) facts.handle = numberOf(line, -1);
    if (number == 11 && numberOf(line, -1) >= 0) facts.node = std::to_string(numberOf(line, -1));
  }
  return facts;
}

CallerOrigin CallerOrigin::fromDropFile(const std::string& path) {
  DropFileFacts facts = DropFileFacts::read(path);
  if (facts.commType == 2 && facts.handle > 0 && facts.handle < 65536) {
    if (auto peer = fromSocket(static_cast<int>(facts.handle))) return *peer;
  }
  return {"node" + (facts.node.empty() ? std::string("0") : facts.node), "0"};
}
