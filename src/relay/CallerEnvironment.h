// The launcher's environment for one caller, as a CGI program gets it: where
// the caller and the server are, and the upgrade's headers as HTTP_*.
#pragma once

#include <string>
#include <utility>
#include <vector>

/// What the relay knows of one upgrade.
struct CallerRequest {
  std::string remoteAddress;  // IPv4 as a.b.c.d, IPv6 without brackets
  unsigned short remotePort = 0;
  std::string serverAddress;
  unsigned short serverPort = 0;
  bool tls = false;
  std::string method;
  std::string target;  // the request's path and query, as sent
  std::vector<std::pair<std::string, std::string>> headers;
};

/// The launcher's environment: "NAME=value" strings. `path` is PATH's value
/// (empty: no PATH). A header whose name is not letters, digits and '-' is
/// left out, and so is Proxy (a CGI program would take HTTP_PROXY for its
/// proxy); repeated headers are joined with ", ".
std::vector<std::string> callerEnvironment(const CallerRequest& request, const std::string& path);
