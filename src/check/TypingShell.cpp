// Types screen-art files through the console device, in-process.
#include "check/TypingShell.h"

#include <fstream>
#include <iterator>

namespace {
constexpr char endOfData = 26;
constexpr std::string_view typeCommand = "Type ";
}  // namespace

TypingShell::TypingShell(TextScreen& screen, ConsoleDevice& console, std::optional<std::filesystem::path> folder)
    : screen_(screen), console_(console), folder_(std::move(folder)) {}

void TypingShell::runShell(std::string_view commandLine, std::source_location) {
  ++runs_;
  if (!folder_ || !commandLine.starts_with(typeCommand)) return;
  std::string name(commandLine.substr(typeCommand.size()));
  std::ifstream in(*folder_ / name, std::ios::binary);
  if (!in) {
    missing_.insert(name);
    return;
  }
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (std::size_t end = bytes.find(endOfData); end != std::string::npos) bytes.resize(end);
  // As with the real interpreter, the output starts at TextScreen's cursor and
  // never moves it.
  console_.begin(screen_.cursor());
  console_.write(bytes);
  screen_.paintAt(screen_.cursor(), false);
}
