// vorq-relay: the web door's server, run by vorq-web as the door's account.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "relay/Relay.h"
#include "relay/RelayRefusal.h"
#include "relay/RelaySettings.h"

int main(int argc, char** argv) {
  try {
    RelaySettings settings = RelaySettings::read(std::vector<std::string>(argv + 1, argv + argc));
    if (settings.help) {
      std::fputs(relayUsage().c_str(), stdout);
      return 0;
    }
    if (::geteuid() == 0) throw RelayRefusal("will not run as root: run it as the door's account");
    runRelay(settings);
    return 0;
  } catch (const RelayRefusal& refusal) {
    std::fprintf(stderr, "vorq-relay: %s\n", refusal.what());
    if (refusal.usageError) std::fputs(relayUsage().c_str(), stderr);
    return refusal.usageError ? 2 : 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "vorq-relay: %s\n", failure.what());
    return 1;
  }
}
