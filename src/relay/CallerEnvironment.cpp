// Building the launcher's CGI-style environment from the upgrade.
#include "relay/CallerEnvironment.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

// Checks the upgrade's headers, turns their names into CGI variable names and places them after
// the fixed CGI variables. The headers are walked first, because the Host among them supplies
// SERVER_NAME. A header that fails a check is dropped and the rest go on, so one odd header does
// not cost the caller the line.
bool isHeaderName(const std::string& name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// A value the environment can hold: no control byte (a NUL would cut it).
bool isPlainValue(const std::string& value) {
  return std::none_of(value.begin(), value.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

std::string variableName(const std::string& header) {
  std::string name = "HTTP_";
  for (unsigned char c : header) name += c == '-' ? '_' : char(std::toupper(c));
  return name;
}

}  // namespace

std::vector<std::string> callerEnvironment(const CallerRequest& request, const std::string& path) {
  std::vector<std::string> environment;
  auto set = [&](const std::string& name, const std::string& value) { environment.push_back(name + "=" + value); };
  if (!path.empty()) set("PATH", path);
  std::string target = request.target;
  // A target "/line?a=1" gives SCRIPT_NAME "/line" and QUERY_STRING "a=1"; without a question mark
  // this is npos and substr keeps the whole target.
  auto question = target.find('?');
  std::string host;
  std::map<std::string, std::string> headers;  // by variable name, in order of names
  for (const auto& [name, value] : request.headers) {
    if (!isHeaderName(name) || !isPlainValue(value)) continue;
    std::string variable = variableName(name);
    if (variable == "HTTP_PROXY") continue;
    if (variable == "HTTP_HOST" && host.empty()) host = value;
    // emplace leaves an existing entry alone, so names that differ only in case meet here: "X-A:
    // 1" and "x-a: 2" become "HTTP_X_A=1, 2".
    auto [at, added] = headers.emplace(variable, value);
    if (!added) at->second += ", " + value;
  }
  set("GATEWAY_INTERFACE", "CGI/1.1");
  set("SERVER_SOFTWARE", "vorq-relay");
  set("SERVER_PROTOCOL", "HTTP/1.1");
  // The name the caller called, without its port; else the address listened on.
  std::string serverName = host;
  // A bracketed host keeps its brackets: "[v6]:8080" gives "[v6]". With no closing bracket, npos +
  // 1 wraps to 0 and the empty name falls back to the server's address.
  if (!serverName.empty() && serverName.front() == '[') {
    serverName = serverName.substr(0, serverName.find(']') + 1);
  } else if (auto colon = serverName.find(':'); colon != std::string::npos) {
    serverName.resize(colon);
  }
  set("SERVER_NAME", serverName.empty() ? request.serverAddress : serverName);
  set("SERVER_PORT", std::to_string(request.serverPort));
  set("REMOTE_ADDR", request.remoteAddress);
  set("REMOTE_HOST", request.remoteAddress);
  set("REMOTE_PORT", std::to_string(request.remotePort));
  set("REQUEST_METHOD", request.method);
  set("REQUEST_URI", target);
  set("SCRIPT_NAME", target.substr(0, question));
  set("PATH_INFO", "");
  set("QUERY_STRING", question == std::string::npos ? "" : target.substr(question + 1));
  if (request.tls) set("HTTPS", "on");
  for (const auto& [name, value] : headers) set(name, value);
  return environment;
}
