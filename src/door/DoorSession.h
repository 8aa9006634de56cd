// One caller's session, however the caller came: a line, a private working
// folder with copies of the issue, vorq run there, and the collection of the
// application with the folder's removal on one straight path after vorq ends.
#pragma once

#include <string>
#include <vector>

#include "door/CallerOrigin.h"
#include "door/DoorConfig.h"
#include "door/DropFileFacts.h"

/// What differs between the ways a caller comes.
struct SessionPlan {
  CallerOrigin origin;
  /// vorq's arguments after its name.
  std::vector<std::string> vorqArguments;
  /// TERM for vorq: the caller's checked one, or the launcher's own choice.
  std::string term;
  /// Where the busy screen goes (the caller's socket for a BBS's telnet link).
  int callerOutput = 1;
  /// The way in, as vorq-door --who shows it: ssh, web, stdio or bbs.
  std::string way = "ssh";
  /// Whose share of the lines the call counts against: "" for the origin's
  /// address, or another key (a BBS's node).
  std::string countedAs;
  /// False where the caller's side keeps its own count (a BBS without a node).
  bool counted = true;
};

/// Runs the session and returns the door's exit status. The signals of
/// `signalFd` (a signalfd of SIGHUP, SIGINT, SIGQUIT, SIGTERM and SIGCHLD,
/// all blocked) are read only here: one noted while vorq runs is passed on to
/// it, and none can cut the ending short.
int runSession(const DoorConfig& config, const SessionPlan& plan, int signalFd);

/// Prints "vorq-door: MESSAGE" on standard error.
void say(const std::string& message);
