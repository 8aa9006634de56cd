// The link of pipes or a socket on standard input and output (a BBS door, a
// web relay): nothing to set, a screen of 80x25, no questions asked, and the
// restore sent on a signal that ends the process as on the tty.
#pragma once

#include <csignal>
#include <string_view>

#include "link/Link.h"
#include "link/LinkChannel.h"

/// A link that is only its byte channel.
class StdioLink : public Link {
 public:
  /// A closed pipe then fails the write with EPIPE, which the channel takes
  /// as a hang-up, instead of ending the process by SIGPIPE. Every other
  /// signal that ends the process sends the restore on `outFd` first.
  StdioLink(LinkChannel& channel, int outFd);
  /// Puts the signals back as they were.
  ~StdioLink() override;
  StdioLink(const StdioLink&) = delete;
  StdioLink& operator=(const StdioLink&) = delete;

  /// 80x25, or the window size the caller's telnet told.
  LinkSize size() const override;
  void keepRestore(std::string_view bytes) override;
  /// Whether the caller's telnet told a new window size since the last call.
  bool takeRepaint() override;
  /// Sends the bytes, then puts the signals back.
  void handBack(std::string_view bytes) override;

 private:
  LinkChannel& channel_;
  bool handedBack_ = false;           ///< handBack has run
  unsigned sizeReportsSeen_ = 0;      ///< the telnet size reports taken by takeRepaint
  struct sigaction previousPipe_ {};  ///< SIGPIPE's action found at start
};
