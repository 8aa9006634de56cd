// vorq's command line read into VorqOptions: each option's value checked, and
// the options that cannot go together refused.
#include "vorq/VorqOptions.h"

// Walks the arguments once, left to right, filling options that start out unset, and compares them
// with each other only after the last one is read. The first problem met throws, so the caller
// gets a complete result or none. An option given twice is accepted, and its later value replaces
// the earlier.
VorqOptions parseOptions(const std::vector<std::string_view>& arguments) {
  VorqOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    // Without '=' the name is the whole argument; "--door=" still has an inline value, an empty
    // one.
    std::string_view name = argument.substr(0, argument.find('='));
    std::optional<std::string_view> inlineValue;
    if (name.size() < argument.size()) inlineValue = argument.substr(name.size() + 1);
    // The value of an option that takes one: after '=' or the next argument.
    auto value = [&]() -> std::string_view {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= arguments.size()) throw UsageError{"option '" + std::string(name) + "' needs a value"};
      // Moving i on keeps the loop from reading the value as an option; even one starting with
      // "--" is taken.
      return arguments[++i];
    };
    if (name == "--charset") {
      std::string_view text = value();
      options.charset = charsetNamed(text);
      if (!options.charset) throw UsageError{"unknown charset '" + std::string(text) + "' (cp437 or utf-8)"};
    } else if (argument == "--stdio") {
      // Flags match the whole argument, so "--stdio=1" ends as unexpected.
      options.stdio = true;
    } else if (argument == "--telnet") {
      options.telnet = true;
    } else if (name == "--door") {
      std::string_view file = value();
      if (file.empty()) throw UsageError{"option '--door' needs a file name"};
      options.doorFile = std::string(file);
    } else if (argument == "--plain-socket") {
      options.plainSocket = true;
    } else if (name == "--idle-limit") {
      std::string text(value());
      long minutes = 0;
      // Five digits at most keep stol within range: "00060" gives 60, while "+5" and "1441" are
      // refused.
      bool digits = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
      if (digits) minutes = std::stol(text);
      if (!digits || minutes < 1 || minutes > maxIdleMinutes)
        throw UsageError{"idle limit '" + text + "' is no number of minutes from 1 to " +
                         std::to_string(maxIdleMinutes)};
      options.idleMinutes = minutes;
    } else {
      throw UsageError{"unexpected argument '" + std::string(argument) + "'"};
    }
  }
  // Checked after the loop, so the order of the options does not matter.
  if (options.stdio && options.doorFile) throw UsageError{"--stdio and --door cannot be used together"};
  if (options.telnet && (options.stdio || options.doorFile))
    throw UsageError{"--telnet cannot be used with --stdio or --door"};
  if (options.plainSocket && !options.doorFile) throw UsageError{"--plain-socket needs --door"};
  return options;
}
