// The link and profile from the options and the environment; with --door the
// drop file, refused here for what VoRQ cannot serve, before anything is drawn.
#include "vorq/Connection.h"

#include <sys/stat.h>

#include "console/Charset.h"
#include "console/TerminalRenderer.h"
#include "link/DropFile.h"

namespace {

/// "vorq: FILE: line N: what" for a drop file's error.
Refusal dropFileRefusal(const std::string& path, const DropFileError& error) {
  std::string where = error.line > 0 ? "line " + std::to_string(error.line) + ": " : "";
  return {"vorq: " + path + ": " + where + error.message};
}

}  // namespace

std::variant<Connection, Refusal> connectionFor(const VorqOptions& options, const ConnectionEnvironment& environment) {
  const std::string& term = environment.term;
  Connection connection;
  bool door = options.doorFile.has_value();
  bool stdio = options.stdio || options.telnet || door;
  connection.setup.link = stdio ? Terminal::LinkKind::stdio : Terminal::LinkKind::tty;
  Charset charset = options.charset.value_or(stdio ? Charset::cp437 : charsetFor(term));
  connection.setup.charset = charset;
  connection.setup.colours =
      charset == Charset::cp437 ? ColourMode::sgr16 : TerminalRenderer::modeFor(term, environment.colorTerm);
  connection.setup.doorWay = charset == Charset::cp437 && term == "syncterm";
  if (options.telnet) {
    // The terminal tells its type through telnet; TERM is the launcher's.
    connection.setup.doorWay = false;
    connection.setup.telnet = true;
    connection.setup.askTerminal = true;
    connection.setup.charsetChosen = options.charset.has_value();
    return connection;
  }
  if (!door) return connection;

  const std::string& path = *options.doorFile;
  std::variant<DropFile, DropFileError> loaded = loadDropFile(path);
  if (auto* error = std::get_if<DropFileError>(&loaded)) return dropFileRefusal(path, *error);
  const DropFile& file = std::get<DropFile>(loaded);
  if (file.comm == DropFile::Comm::serial)
    return dropFileRefusal(path, {1,
                                  "comm type 1 (a serial line) is not supported: VoRQ runs on a telnet socket "
                                  "(2) or on standard input and output (0)"});
  if (file.emulation == DropFile::Emulation::ascii)
    return dropFileRefusal(path, {10, "the caller's terminal is ASCII (emulation 0): VoRQ needs an ANSI terminal"});
  if (file.onSocket()) {
    struct stat status {};
    int fd = static_cast<int>(file.handle);
    if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
      return dropFileRefusal(path, {2, "descriptor " + std::to_string(fd) + " is not an open socket"});
    connection.inFd = fd;
    connection.outFd = fd;
    connection.setup.telnet = !options.plainSocket;
  } else if (environment.onTerminal) {
    // A BBS that runs its doors on a pseudo-terminal: raw mode is what such a
    // door needs, and the screen is the caller's 80x25 whatever the BBS set.
    connection.setup.link = Terminal::LinkKind::tty;
    connection.setup.fixedSize = true;
  }
  if (file.minutesLeft) connection.timeLeft = std::chrono::minutes(*file.minutesLeft);
  return connection;
}
