// The telnet way: the socket checked, its peer as the caller's origin. vorq
// itself negotiates on it, so the keys typed while it starts are not lost
// between two readers.
#include "door/TelnetWay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "door/DoorRefusal.h"

namespace {

/// Whether descriptors `a` and `b` are the same open file.
bool sameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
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

void checkTelnetWay(const std::string& vorq) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw DoorRefusal("cannot check vorq's --telnet");
  pid_t child = ::fork();
  if (child < 0) throw DoorRefusal("cannot check vorq's --telnet");
  if (child == 0) {
    ::dup2(out[1], 1);
    char* argv[] = {const_cast<char*>(vorq.c_str()), const_cast<char*>("--help"), nullptr};
    char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    ::execve(vorq.c_str(), argv, envp);
    ::_exit(127);
  }
  ::close(out[1]);
  std::string help;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (help.size() < 65536) help.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  bool ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ran || help.find("--telnet") == std::string::npos)
    throw DoorRefusal("vorq = " + vorq + " does not take --telnet, which the telnet way runs it with: install " +
                      "the vorq that came with this vorq-door");
}
