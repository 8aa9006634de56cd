// The launchers the relay runs, one a caller: started on two pipes, hung up
// when the caller goes, ended harder if they linger, reaped when they exit.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// The running launchers, by process id.
class Launchers {
 public:
  Launchers(boost::asio::io_context& io, std::vector<std::string> command);

  struct Started {
    pid_t pid;
    int toChild;    // its standard input, ours to write (non-blocking)
    int fromChild;  // its standard output, ours to read (non-blocking)
  };
  /// Starts the launcher with this environment; `ended` is called when it
  /// has exited and been reaped. Throws RelayRefusal when it cannot start.
  Started start(const std::vector<std::string>& environment, std::function<void()> ended);
  /// The caller has gone: SIGHUP now, as a terminal's hang-up, so that the
  /// launcher still collects; SIGTERM and then SIGKILL if it lingers.
  void hangUp(pid_t pid);
  /// Every launcher hung up, as at the server's stop.
  void hangUpAll();
  /// Reaps whatever has exited (on SIGCHLD).
  void reap();
  std::size_t running() const { return running_.size(); }

 private:
  struct Running {
    std::function<void()> ended;
    std::unique_ptr<boost::asio::steady_timer> later;  // the next harder signal
  };
  void escalate(pid_t pid, int step);

  boost::asio::io_context& io_;
  std::vector<std::string> command_;
  std::map<pid_t, Running> running_;
};
