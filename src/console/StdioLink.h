// The link of pipes or a socket on standard input and output (a BBS door, a
// web relay): nothing to set, a screen of 80x25, no questions asked.
#pragma once

#include <csignal>
#include <string_view>

#include "console/Link.h"
#include "console/LinkChannel.h"

/// A link that is only its byte channel.
class StdioLink : public Link {
 public:
  /// A closed pipe then fails the write with EPIPE, which the channel takes
  /// as a hang-up, instead of ending the process by SIGPIPE.
  explicit StdioLink(LinkChannel& channel);
  /// Puts SIGPIPE back as it was.
  ~StdioLink() override;
  StdioLink(const StdioLink&) = delete;
  StdioLink& operator=(const StdioLink&) = delete;

  /// 80x25, or the window size the caller's telnet told.
  LinkSize size() const override;
  /// Whether the caller's telnet told a new window size since the last call.
  bool takeRepaint() override;
  /// Sends the bytes.
  void handBack(std::string_view bytes) override;

 private:
  LinkChannel& channel_;
  unsigned sizeReportsSeen_ = 0;      ///< the telnet size reports taken by takeRepaint
  struct sigaction previousPipe_ {};  ///< SIGPIPE's action found at start
};
