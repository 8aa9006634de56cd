// How vorq reaches its caller: the link and the profile from the options and
// the environment, and on a BBS the drop file's link and time, or why not.
#pragma once

#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "console/Terminal.h"
#include "vorq/VorqOptions.h"

/// Where the caller is and how long they may stay.
struct Connection {
  Terminal::Setup setup;
  int inFd = STDIN_FILENO;
  int outFd = STDOUT_FILENO;
  std::optional<std::chrono::minutes> timeLeft;
};

/// A refusal before anything is drawn: the line for stderr.
struct Refusal {
  std::string message;
};

/// What of the program's surroundings the connection depends on.
struct ConnectionEnvironment {
  std::string term;         ///< TERM
  std::string colorTerm;    ///< COLORTERM
  bool onTerminal = false;  ///< standard input and output are a terminal
};

/// The connection the options and the environment (and the drop file) name.
std::variant<Connection, Refusal> connectionFor(const VorqOptions& options, const ConnectionEnvironment& environment);
