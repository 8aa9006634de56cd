// The stdio link: a broken pipe is a hang-up, a signal that ends the process
// sends the restore, and the far end is held at 80×25 unless the caller's
// telnet tells its window's.
#include "link/StdioLink.h"

#include "link/LinkSignals.h"

namespace {

// A handler, not SIG_IGN: the interpreter the program starts gets SIGPIPE's
// default action back on exec, as it would from a shell.
void onBrokenPipe(int) {}

}  // namespace

StdioLink::StdioLink(LinkChannel& channel, int outFd) : channel_(channel) {
  struct sigaction action {};
  action.sa_handler = onBrokenPipe;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, &previousPipe_);
  LinkSignals::holdForStream(outFd);
}

StdioLink::~StdioLink() {
  if (!handedBack_) LinkSignals::release("");
  ::sigaction(SIGPIPE, &previousPipe_, nullptr);
}

void StdioLink::keepRestore(std::string_view bytes) { LinkSignals::keepRestore(bytes); }

LinkSize StdioLink::size() const {
  std::optional<TelnetCodec::FarEnd> far = channel_.farEnd();
  if (far && far->rows > 0 && far->columns > 0) return {far->rows, far->columns};
  return heldSize;
}

bool StdioLink::takeRepaint() {
  std::optional<TelnetCodec::FarEnd> far = channel_.farEnd();
  if (!far || far->sizeReports == sizeReportsSeen_) return false;
  sizeReportsSeen_ = far->sizeReports;
  return true;
}

// Through the channel, which speaks telnet where the link does; a signal
// meanwhile sends the same bytes at most once more.
void StdioLink::handBack(std::string_view bytes) {
  handedBack_ = true;
  channel_.send(bytes);
  LinkSignals::release("");
}
