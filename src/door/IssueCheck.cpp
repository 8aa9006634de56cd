// The launcher runs vorq-check rather than linking its code: vorq-check reads
// the newsletters with the program's own readers and page viewer, so what it
// calls an error is what a caller would hit, and the door stays small.
#include "door/IssueCheck.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "door/DoorConfig.h"
#include "door/DoorRefusal.h"
#include "door/PathAccess.h"
#include "system/FileDescriptor.h"

namespace {

// These three go to vorq-check as arguments; the other two issue files, DATA0 and DATA3, are only
// tested for being there and readable.
constexpr std::string_view newsletters[] = {"DATA5", "DATA6", "DATA7"};

struct CheckerRun {
  // The exit status, or 128 plus the signal that ended the checker: SIGKILL, 9, gives 137. The
  // child also exits with 127 when execve fails.
  int status = 0;
  std::string output;
};

/// Runs `argv` with standard output and error into one pipe and waits.
CheckerRun runChecker(std::vector<std::string> argv) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw DoorRefusal("cannot start vorq-check");
  FileDescriptor reader(ends[0]), writer(ends[1]);
  // The pointers lead into the strings of `argv`, a by-value copy that lives until the return. The
  // list is built before the fork, so the child has nothing left to allocate.
  std::vector<char*> args;
  for (auto& argument : argv) args.push_back(argument.data());
  args.push_back(nullptr);
  char path[] = "PATH=/usr/bin:/bin";
  char* envp[] = {path, nullptr};
  pid_t child = ::fork();
  if (child < 0) throw DoorRefusal("cannot start vorq-check");
  if (child == 0) {
    int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0) ::dup2(nothing, 0);
    ::dup2(writer.get(), 1);
    ::dup2(writer.get(), 2);
    ::execve(args[0], args.data(), envp);
    ::_exit(127);
  }
  // A pipe reports its end only when every write end is closed, the parent's own included, so this
  // one must go before the loop or the last read would wait forever.
  writer = FileDescriptor();
  CheckerRun run;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(reader.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Past 1 MiB the text is dropped but the reading goes on; a checker facing a full pipe would
    // block, and the wait below would never end. The size is tested before the append, so the text
    // can pass the limit by less than one buffer.
    if (run.output.size() < (1u << 20)) run.output.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

/// The fix that goes with vorq-check's error about `file`.
std::string fixFor(std::string_view line, const std::string& file) {
  // This test has to come first: "error 62" also contains "error 6" and would otherwise get the
  // advice about the page count's range.
  if (line.find("error 62") != std::string_view::npos)
    return "fix: give " + file +
           " as many page lines as its page count needs (15 a page), or set the count from the lines present with "
           "vorq-check --fix --count " +
           file + " NEW";
  if (line.find("error 6") != std::string_view::npos)
    return "fix: write a page count from 1 to the pages " + file + " holds";
  return "fix: correct " + file + " and check it with vorq-check " + file;
}

}  // namespace

IssueCheck IssueCheck::besideVorq(const std::string& vorq) {
  // "/usr/bin/vorq" gives "/usr/bin/vorq-check", "/vorq" gives "/vorq-check", and a bare "vorq"
  // gives "./vorq-check".
  auto slash = vorq.find_last_of('/');
  return IssueCheck((slash == std::string::npos ? std::string(".") : vorq.substr(0, slash)) + "/vorq-check");
}

IssueFindings IssueCheck::check(const std::string& folder) const {
  IssueFindings findings;
  std::string unreadable = PathAccess::problem(folder, PathUse::readFolder);
  if (!unreadable.empty()) {
    findings.errors.push_back(unreadable + "; fix: " +
                              (unreadable.starts_with("there is no ") ? "give the issue's folder"
                                                                      : "let the account read it (chmod, chgrp)"));
    return findings;
  }
  bool newslettersThere = true;
  for (std::string_view name : issueFiles) {
    std::string file = folder + "/" + std::string(name);
    std::string problem = PathAccess::problem(file, PathUse::readFile);
    if (problem.empty()) continue;
    // The advice hangs on the opening words of PathAccess's message, here and for the folder
    // above; a change of that wording must be made in these tests too.
    if (problem.starts_with("there is no "))
      problem = "the issue " + folder + " lacks " + std::string(name) +
                "; fix: put it there (an issue is DATA0, the title screen, DATA3, the page frame, and the"
                " newsletters DATA5, DATA6 and DATA7)";
    else
      problem += "; fix: let the account read it (chmod, chgrp)";
    findings.errors.push_back(problem);
    // The loop goes on after a problem, so one check names every file that is lacking. A missing
    // DATA0 or DATA3 still lets the newsletters be read, while a missing newsletter ends the check
    // before vorq-check runs.
    if (name != "DATA0" && name != "DATA3") newslettersThere = false;
  }
  if (!newslettersThere) return findings;

  std::string problem = PathAccess::problem(checker_, PathUse::runProgram);
  if (!problem.empty())
    throw DoorRefusal("cannot check the newsletters: " + problem + " (vorq-check is installed beside vorq)");
  std::vector<std::string> argv = {checker_};
  for (std::string_view name : newsletters) argv.push_back(folder + "/" + std::string(name));
  CheckerRun run = runChecker(argv);
  std::string_view output = run.output;
  while (!output.empty()) {
    auto end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    // The file is one of those given, whatever a folder's name holds.
    std::string file;
    // The arguments from index 1 on are the full paths given to the checker, so a line belongs to
    // a file only if it starts with that path and a colon.
    for (std::size_t i = 1; i < argv.size(); ++i)
      if (line.starts_with(argv[i] + ":")) file = argv[i];
    if (line.find(": error: ") != std::string_view::npos) {
      findings.errors.push_back(std::string(line) + "; " + fixFor(line, file));
    } else if (line.find(": warning: ") != std::string_view::npos) {
      // A warning is kept as printed and does not refuse the issue by itself.
      findings.warnings.emplace_back(line);
    } else if (run.status >= 2 && !line.empty()) {
      // With a status of 2 or more, lines that are neither errors nor warnings count as errors
      // too, so the checker's own complaint reaches the sysop.
      findings.errors.push_back(std::string(line) + "; fix: make the newsletters of " + folder +
                                " readable files and publish again");
    }
  }
  if (run.status == 127 && findings.errors.empty()) throw DoorRefusal("cannot run " + checker_);
  // A failing status refuses the issue even when no line explained it, as when a signal ended the
  // checker without a word.
  if (run.status != 0 && findings.errors.empty())
    findings.errors.push_back(checker_ + " found the newsletters of " + folder + " unfit (status " +
                              std::to_string(run.status) + "); fix: run " + checker_ +
                              " on them and correct what it says");
  return findings;
}
