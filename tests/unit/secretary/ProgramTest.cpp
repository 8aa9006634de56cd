// vorq-applications run as the secretary runs it, on a folder of its own:
// list, show, both exports, done and done --undo.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "application/ApplicationRecord.h"
#include "support/TempFolder.h"

namespace {

// Runs the built program in a child process and checks its exit status, output and errors. run
// forks, sends the child's two streams to files, waits, and returns their bytes with the status in
// a Finished. TheSecretarysDay is one chain of runs over a single folder: done moves files into
// handled, and the lists and the undo after it count on that, so the order of its steps matters.
// FailuresAndUsage expects status 2 for an unknown command and 1 for what fails while running.
struct Finished {
  std::string out;
  std::string err;
  int status = -1;
};

// read may give fewer bytes than asked for, so it is called until it returns 0 at the end or -1 on
// an error; either way what was read so far is returned.
std::string drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

/// Runs the program with `arguments`, its output and errors in files.
Finished run(const TempFolder& folder, std::vector<std::string> arguments) {
  // Files take the output as it comes, so the child cannot block on a full pipe while the parent
  // waits.
  std::string outPath = (folder.path() / ".out").string(), errPath = (folder.path() / ".err").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(VORQ_APPLICATIONS_BINARY)};
    // The pointers reach into `arguments`, which is run's own copy and lives until execv replaces
    // the process.
    for (std::string& a : arguments) argv.push_back(a.data());
    // execv needs the null to find the end of the list. It returns only on failure, and the child
    // then leaves with 127, a status no test expects.
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Finished result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status; -1 then matches none of the expected ones.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  int out = ::open(outPath.c_str(), O_RDONLY), err = ::open(errPath.c_str(), O_RDONLY);
  result.out = drain(out);
  result.err = drain(err);
  ::close(out);
  ::close(err);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

// Builds a record without the form, so it can hold what the form would cut, such as the comma in
// Cy, Jr. The caller must give all eleven fields, in file order, for a whole record.
std::string record(const std::vector<std::string>& fields) {
  std::string bytes;
  for (const std::string& f : fields) bytes += f + "\r\n";
  return bytes + "\r\n" + std::string(ApplicationRecord::creditLine) + "\r\n";
}

const std::string first = "20261224-090000-10.0.0.1-4000-door1-318-1.TXT";
const std::string second = "20261225-140211-203.0.113.9-51234-door1-4242-1.TXT";

TEST(Program, TheSecretarysDay) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "apps");
  const std::string apps = (folder.path() / "apps").string();
  folder.write("apps/" + first, record({"Zed", "Ann Lee", "555-0199", "42", "r1", "r2", "r3", "Y", "N", "Y", "N"}));
  folder.write("apps/" + second, record({"Bo\x1b[2J", "Cy, Jr", "5", "\r\r", "", "", "", "\r", "y", "n", "y"}));
  // The file ends after two lines, before the phone, so it is listed with a problem; it is also
  // the newest.
  folder.write("apps/20261225-150000-10.0.0.9-22-door1-9-1.TXT", "Di\r\nEve\r\n");
  folder.write("door.conf", "# the door's\nissue = /srv/vorq/issue\napplications = " + apps + "\nlines = 4\n");

  Finished list = run(folder, {"-f", (folder.path() / "door.conf").string()});
  EXPECT_EQ(list.status, 0) << list.err;
  // Without a command the program lists, newest first.
  EXPECT_EQ(list.out,
            "2026-12-25 15:00:00  10.0.0.9:22  PROBLEM: truncated: the file ends inside the phone  "
            "20261225-150000-10.0.0.9-22-door1-9-1\n"
            "2026-12-25 14:02:11  203.0.113.9:51234  Bo^[[2J | Cy, Jr | 5 | <13><13> | <13> y n y  "
            "20261225-140211-203.0.113.9-51234-door1-4242-1\n"
            "2026-12-24 09:00:00  10.0.0.1:4000  Zed | Ann Lee | 555-0199 | 42 | Y N Y N  "
            "20261224-090000-10.0.0.1-4000-door1-318-1\n");

  Finished since = run(folder, {"-d", apps, "list", "--since", "2026-12-25T14:00"});
  EXPECT_EQ(since.status, 0);
  // 15:00 and 14:02 are past the limit of 14:00, the file of the 24th is not.
  EXPECT_EQ(std::count(since.out.begin(), since.out.end(), '\n'), 2);

  // The start of a name is enough when it fits one file: 20261225-14 fits 14:02:11 but not
  // 15:00:00.
  Finished show = run(folder, {"-d", apps, "show", "20261225-14"});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(show.out,
            "Application: 20261225-140211-203.0.113.9-51234-door1-4242-1\n"
            "File:        " +
                second +
                "\n"
                "Collected:   2026-12-25 14:02:11 UTC\n"
                "From:        203.0.113.9:51234\n"
                "Door host:   door1\n"
                "Door pid:    4242\n"
                "Sequence:    1\n"
                "Handle:      Bo^[[2J   (bytes 42 6F 1B 5B 32 4A)\n"
                "Name:        Cy, Jr\n"
                "Phone:       5\n"
                "Age:         <13><13>\n"
                "Reference 1: \n"
                "Reference 2: \n"
                "Reference 3: \n"
                "Hacker:      <13>\n"
                "Phreaker:    y\n"
                "Pirate:      n\n"
                "Anarchist:   y\n");

  Finished csv = run(folder, {"-d", apps, "export", "--csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  // The header and one row for each of the three files.
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 4);
  EXPECT_NE(csv.out.find(",\"Cy, Jr\","), std::string::npos);

  const std::string jsonFile = (folder.path() / "apps.json").string();
  Finished json = run(folder, {"-d", apps, "export", "--json", "-o", jsonFile});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, "");
  std::string exported = folder.read("apps.json");
  EXPECT_TRUE(exported.starts_with("[\n{\"id\":\"20261225-150000")) << exported;
  EXPECT_NE(exported.find("\"raw\":\"Bo\\u001b[2J\\u000d\\u000a"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(jsonFile).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // One name has its .TXT, one has not, and the last fits nothing: that makes the status 1, but
  // the two before it stay handled.
  Finished done = run(folder, {"-d", apps, "done", first, "20261225-140211-203.0.113.9-51234-door1-4242-1", "nothing"});
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.out,
            "handled: 20261224-090000-10.0.0.1-4000-door1-318-1\n"
            "handled: 20261225-140211-203.0.113.9-51234-door1-4242-1\n");
  EXPECT_EQ(done.err, "vorq-applications: no application nothing waiting\n");
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "apps" / "handled" / first));
  Finished waiting = run(folder, {"-d", apps});
  // The broken file is the one still waiting.
  EXPECT_EQ(std::count(waiting.out.begin(), waiting.out.end(), '\n'), 1) << waiting.out;
  Finished all = run(folder, {"-d", apps, "--all"});
  EXPECT_NE(all.out.find("Y N Y N  20261224-090000-10.0.0.1-4000-door1-318-1 (handled)\n"), std::string::npos)
      << all.out;

  Finished undo = run(folder, {"-d", apps, "done", "--undo", "20261224"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(undo.out, "back: 20261224-090000-10.0.0.1-4000-door1-318-1\n");
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "apps" / first));
  // Undo moves the file and leaves no copy in handled.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "apps" / "handled" / first));
}

TEST(Program, FailuresAndUsage) {
  TempFolder folder;
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string errStart;
  };
  // Messages are compared by their start, since more text may follow. The last path holds an
  // Escape, which must appear as <27> in the message.
  const Case cases[] = {
      {{"frob"}, 2, "vorq-applications: unknown command 'frob'\nusage: vorq-applications"},
      {{"-d", (folder.path() / "none").string()},
       1,
       "vorq-applications: cannot open the applications folder " + (folder.path() / "none").string()},
      {{"-f", (folder.path() / "none.conf").string()},
       1,
       "vorq-applications: cannot read " + (folder.path() / "none.conf").string()},
      {{"-d", folder.path().string(), "show", "x"}, 1, "vorq-applications: no application x\n"},
      {{"-d", folder.path().string() + "/\x1b[2J"},
       1,
       "vorq-applications: cannot open the applications folder " + folder.path().string() + "/<27>[2J: No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errStart);
    Finished r = run(folder, c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.err.starts_with(c.errStart)) << r.err;
    // Errors go to the error stream alone, so they cannot get into output that is sent to a file.
    EXPECT_EQ(r.out, "");
  }
  Finished help = run(folder, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: vorq-applications")) << help.out;
}

}  // namespace
