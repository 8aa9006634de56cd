// The telnet way: the socket checked, its peer as the caller's origin. vorq
// itself negotiates on it, so the keys typed while it starts are not lost
// between two readers.
#include "door/TelnetWay.h"

#include <sys/stat.h>
#include <unistd.h>

#include "door/DoorRefusal.h"

namespace {

/// Whether descriptors `a` and `b` are the same open file.
bool sameFile(int a, int b) {
  struct stat first {
  }, second{};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

SessionPlan telnetPlan() {
  std::optional<CallerOrigin> origin = CallerOrigin::fromSocket(0);
  if (!origin)
    throw DoorRefusal(
        "--telnet needs the caller's connection on standard input (inetd's nowait, or systemd's Accept=yes)");
  // systemd may leave standard output to the journal: the screen goes where the keys come from.
  if (!sameFile(0, 1) && ::dup2(0, 1) < 0) throw DoorRefusal("cannot write to the caller's connection");
  SessionPlan plan;
  plan.origin = *origin;
  plan.term = "ansi";
  plan.vorqArguments = {"--telnet"};
  plan.callerOutput = 1;
  return plan;
}
