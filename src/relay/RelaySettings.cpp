// Reading the relay's command line: every value checked, nothing guessed.
#include "relay/RelaySettings.h"

#include <algorithm>

#include "relay/OriginRule.h"
#include "relay/RelayRefusal.h"

namespace {

// A whole number from `low` to `high`, or -1.
long number(const std::string& text, long low, long high) {
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  long value = std::stol(text);
  return value >= low && value <= high ? value : -1;
}

}  // namespace

std::string relayUsage() {
  return "usage: vorq-relay --page FOLDER [--address ADDRESS] [--port PORT] [--origin LIST]\n"
         "                  [--sslcert FILE --sslkey FILE] [--lines N] [--launchers M]\n"
         "                  -- LAUNCHER [ARGUMENT...]\n"
         "Serves the page's files and runs LAUNCHER for each WebSocket caller, its\n"
         "standard input and output carried as binary frames. Run by vorq-web.\n";
}

RelaySettings RelaySettings::read(const std::vector<std::string>& arguments) {
  RelaySettings settings;
  bool launchersGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--") {
      settings.command.assign(arguments.begin() + static_cast<long>(i) + 1, arguments.end());
      break;
    }
    // "--name=value" is "--name value".
    std::string argument = arguments[i];
    std::optional<std::string> attached;
    if (auto equals = argument.find('='); argument.starts_with("--") && equals != std::string::npos) {
      attached = argument.substr(equals + 1);
      argument.resize(equals);
    }
    if (argument == "-h" || argument == "--help") {
      settings.help = true;
      return settings;
    }
    static const char* const valued[] = {"--address", "--port",   "--page",  "--origin",
                                         "--sslcert", "--sslkey", "--lines", "--launchers"};
    if (std::find(std::begin(valued), std::end(valued), argument) == std::end(valued))
      throw RelayRefusal("unknown argument '" + argument + "'", true);
    if (!attached && i + 1 >= arguments.size()) throw RelayRefusal(argument + " needs a value", true);
    const std::string value = attached ? *attached : arguments[++i];
    if (argument == "--address") {
      std::string address = value;
      if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
      if (address.empty() || address.find_first_of("[]/ ") != std::string::npos)
        throw RelayRefusal("the address '" + value + "' is not an address or a host name");
      settings.address = address;
    } else if (argument == "--port") {
      long port = number(value, 1, 65535);
      if (port < 0) throw RelayRefusal("the port '" + value + "' is not a number from 1 to 65535");
      settings.port = static_cast<unsigned short>(port);
    } else if (argument == "--page") {
      settings.page = value;
    } else if (argument == "--origin") {
      OriginRule::listed(value);  // refuses a bad list now rather than at the first caller
      settings.origins = value;
    } else if (argument == "--sslcert") {
      settings.certificate = value;
    } else if (argument == "--sslkey") {
      settings.privateKey = value;
    } else if (argument == "--lines") {
      settings.lines = static_cast<int>(number(value, 1, 99999));
      if (settings.lines < 0) throw RelayRefusal("--lines '" + value + "' is not a number from 1 to 99999");
    } else {
      settings.launchers = static_cast<int>(number(value, 1, 99999));
      if (settings.launchers < 0) throw RelayRefusal("--launchers '" + value + "' is not a number from 1 to 99999");
      launchersGiven = true;
    }
  }
  if (settings.page.empty()) throw RelayRefusal("--page is missing", true);
  if (settings.command.empty()) throw RelayRefusal("no launcher given after --", true);
  if (settings.certificate.empty() != settings.privateKey.empty())
    throw RelayRefusal("--sslcert and --sslkey go together", true);
  // Past the line limit the launcher itself shows the busy screen; a few
  // spare launchers let it, rather than the relay, tell those callers.
  if (!launchersGiven) settings.launchers = settings.lines + 10;
  return settings;
}
