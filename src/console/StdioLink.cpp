// The stdio link: a broken pipe is a hang-up, and the far end's size is the grid's.
#include "console/StdioLink.h"

#include "console/Grid.h"

namespace {

// A handler, not SIG_IGN: the interpreter the program starts gets SIGPIPE's
// default action back on exec, as it would from a shell.
void onBrokenPipe(int) {}

}  // namespace

StdioLink::StdioLink(LinkChannel& channel) : channel_(channel) {
  struct sigaction action {};
  action.sa_handler = onBrokenPipe;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, &previousPipe_);
}

StdioLink::~StdioLink() { ::sigaction(SIGPIPE, &previousPipe_, nullptr); }

LinkSize StdioLink::size() const { return {screenRows, screenColumns}; }

void StdioLink::handBack(std::string_view bytes) { channel_.send(bytes); }
