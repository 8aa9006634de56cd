// vorq-applications run as the secretary runs it, on a folder of its own:
// list, show, both exports, done and done --undo.
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

// Runs the built tool as a child process on temporary folders and checks its exit status, what it
// prints and how it leaves the files. `run` forks, redirects, executes and returns a Finished,
// while `record` makes the bytes of whole applications that tests store under the names `first`
// and `second`. Within a test the runs can build on one another: `done` moves files that later
// runs list and `--undo` brings one back. The terminal test forks for itself, because `run` sends
// output to files.
struct Finished {
  std::string out;
  std::string err;
  // Exit statuses are 0 to 255, so -1 stands apart as a child that did not exit by itself, for
  // example one ended by a signal.
  int status = -1;
};

// Stops at the end of the file or at an error and returns what it has gathered by then. The
// descriptor stays open for the caller to close.
std::string drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

/// What a run's child does before it runs the program: nothing, or become
/// the account nobody (for a run as root that must meet permissions).
enum class As { itself, nobody };

/// Runs `program` (the tool unless told) with `arguments`, its output and
/// errors in files.
Finished run(const TempFolder& folder, std::vector<std::string> arguments, As as = As::itself,
             std::string program = VORQ_APPLICATIONS_BINARY) {
  // With files instead of pipes the parent can wait first and read afterwards: a child with much
  // to print never blocks on a full pipe.
  std::string outPath = (folder.path() / ".out").string(), errPath = (folder.path() / ".err").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    // Opened before the change of account, since nobody may have no right to create files in the
    // test's folder. The open descriptors keep working after the change.
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The groups go first and the user last, because once the user is no longer root the process
    // may not change its groups. A step that fails ends the child with 126, so the program is not
    // run with root's rights by mistake.
    if (as == As::nobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(126);
    // The pointers borrow the strings of `program` and `arguments`, which live until the exec
    // replaces the child. A name without a slash, such as python3, is looked up in PATH; if the
    // exec fails the child exits with 127.
    std::vector<char*> argv{program.data()};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  Finished result;
  int status = 0;
  ::waitpid(pid, &status, 0);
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

// Puts CR LF after each field, then the empty line and the credit line. Callers pass the eleven
// answers in the record's order; nothing here checks their number or length. An Enter kept as a
// key gives the bytes CR CR LF.
std::string record(const std::vector<std::string>& fields) {
  std::string bytes;
  for (const std::string& f : fields) bytes += f + "\r\n";
  return bytes + "\r\n" + std::string(ApplicationRecord::creditLine) + "\r\n";
}

// An application's id is its file name without .TXT. The name begins with the UTC time of
// collection, so a beginning such as 20261224 can select one, and `first` is the older of the two.
const std::string first = "20261224-090000-10.0.0.1-4000-door1-318-1.TXT";
const std::string second = "20261225-140211-203.0.113.9-51234-door1-4242-1.TXT";

TEST(Program, TheSecretarysDay) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "apps");
  const std::string apps = (folder.path() / "apps").string();
  folder.write("apps/" + first, record({"Zed", "Ann Lee", "555-0199", "42", "r1", "r2", "r3", "Y", "N", "Y", "N"}));
  folder.write("apps/" + second, record({"Bo\x1b[2J", "Cy, Jr", "5", "\r\r", "", "", "", "\r", "y", "n", "y"}));
  // Ends after the second answer, so the tool must report this one as truncated inside the phone.
  folder.write("apps/20261225-150000-10.0.0.9-22-door1-9-1.TXT", "Di\r\nEve\r\n");
  folder.write("door.conf", "# the door's\nissue = /srv/vorq/issue\napplications = " + apps + "\nlines = 4\n");

  // No command is given, which lists the folder, here the one named by `applications` in the
  // configuration file.
  Finished list = run(folder, {"-f", (folder.path() / "door.conf").string()});
  EXPECT_EQ(list.status, 0) << list.err;
  // Newest first: 15:00:00, 14:02:11, then 09:00:00 of the day before. The truncated one shows its
  // problem in place of its answers. The Escape in Bo's handle is printed as ^[, so the list does
  // not pass on the start of a terminal sequence.
  EXPECT_EQ(list.out,
            "Collected (UTC)      From  Handle | Name | Phone | Age | Hacker Phreaker Pirate Anarchist  ID\n"
            "2026-12-25 15:00:00  10.0.0.9:22  PROBLEM: truncated: the file ends inside the phone  "
            "20261225-150000-10.0.0.9-22-door1-9-1\n"
            "2026-12-25 14:02:11  203.0.113.9:51234  Bo^[[2J | Cy, Jr | 5 | <13><13> | <13> y n y  "
            "20261225-140211-203.0.113.9-51234-door1-4242-1\n"
            "2026-12-24 09:00:00  10.0.0.1:4000  Zed | Ann Lee | 555-0199 | 42 | Y N Y N  "
            "20261224-090000-10.0.0.1-4000-door1-318-1\n"
            "3 waiting; 1 with a problem\n");

  // A time without seconds counts as 14:00:00, which keeps 14:02:11 and 15:00:00 and drops the
  // application of the 24th.
  Finished since = run(folder, {"-d", apps, "list", "--since", "2026-12-25T14:00"});
  EXPECT_EQ(since.status, 0);
  // Four lines: the header, two applications and the count.
  EXPECT_EQ(std::count(since.out.begin(), since.out.end(), '\n'), 4) << since.out;
  EXPECT_TRUE(since.out.ends_with("\n2 waiting since 2026-12-25 14:00:00 UTC; 1 with a problem\n")) << since.out;

  // A beginning of the id is enough when it fits one application: 20261225-14 matches 140211 but
  // not 150000.
  Finished show = run(folder, {"-d", apps, "show", "20261225-14"});
  EXPECT_EQ(show.status, 0) << show.err;
  // The handle is followed by its bytes in hex, where 1B is the Escape shown as ^[. The age and
  // the Hacker key, Enters shown as <13>, get no such list.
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
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 4);
  EXPECT_NE(csv.out.find(",\"Cy, Jr\","), std::string::npos);

  const std::string jsonFile = (folder.path() / "apps.json").string();
  Finished json = run(folder, {"-d", apps, "export", "--json", "-o", jsonFile});
  EXPECT_EQ(json.status, 0) << json.err;
  // With -o the export goes to the file and nothing to standard output.
  EXPECT_EQ(json.out, "");
  std::string exported = folder.read("apps.json");
  EXPECT_TRUE(exported.starts_with("[\n{\"id\":\"20261225-150000")) << exported;
  EXPECT_NE(exported.find("\"raw\":\"Bo\\u001b[2J\\u000d\\u000a"), std::string::npos);
  // Exactly 0600: the export carries names and phone numbers, and group and others get no access.
  // The mask drops bits outside the nine permissions, such as the set-ID ones.
  EXPECT_EQ(std::filesystem::status(jsonFile).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Takes a file name with .TXT as well as a bare id. The unknown third one makes the status 1 but
  // does not keep the first two from being moved.
  Finished done = run(folder, {"-d", apps, "done", first, "20261225-140211-203.0.113.9-51234-door1-4242-1", "nothing"});
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.out,
            "handled: 20261224-090000-10.0.0.1-4000-door1-318-1\n"
            "handled: 20261225-140211-203.0.113.9-51234-door1-4242-1\n");
  EXPECT_EQ(done.err, "vorq-applications: no application nothing waiting\n");
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "apps" / "handled" / first));
  // Three lines are left: the header, the truncated application and the count.
  Finished waiting = run(folder, {"-d", apps});
  EXPECT_EQ(std::count(waiting.out.begin(), waiting.out.end(), '\n'), 3) << waiting.out;
  EXPECT_TRUE(waiting.out.ends_with("\n1 waiting; 1 with a problem\n")) << waiting.out;
  Finished all = run(folder, {"-d", apps, "--all"});
  EXPECT_NE(all.out.find("Y N Y N  20261224-090000-10.0.0.1-4000-door1-318-1 (handled)\n"), std::string::npos)
      << all.out;

  // With --undo the beginning is looked for in handled/, and the file goes back under its old
  // name.
  Finished undo = run(folder, {"-d", apps, "done", "--undo", "20261224"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(undo.out, "back: 20261224-090000-10.0.0.1-4000-door1-318-1\n");
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "apps" / first));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "apps" / "handled" / first));
}

TEST(Program, FailuresAndUsage) {
  TempFolder folder;
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string errStart;
  };
  // Status 2 is for a command line that makes no sense, 1 for a request that could not be met. The
  // last case has an Escape in the path, which the message must print as <27>.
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
    // Compares the beginning alone, as more text follows in some cases, such as the rest of the
    // usage or the system's reason.
    EXPECT_TRUE(r.err.starts_with(c.errStart)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  Finished help = run(folder, {"--help"});
  EXPECT_EQ(help.status, 0);
  // Help that was asked for goes to standard output with status 0, while the usage after a wrong
  // command goes to standard error.
  EXPECT_TRUE(help.out.starts_with("usage: vorq-applications")) << help.out;
}

TEST(Program, UndoOfAWaitingApplicationFailsAndMovesNothing) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "apps");
  const std::string apps = (folder.path() / "apps").string();
  folder.write("apps/" + first, record({"Zed", "Ann", "5", "42", "r1", "r2", "r3", "Y", "N", "Y", "N"}));
  // Lists paths relative to apps, sorted because directory iteration has no fixed order.
  // Directories are included, so a failed undo that left an empty handled/ behind would show as a
  // difference.
  auto contents = [&]() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(apps))
      names.push_back(entry.path().lexically_relative(apps).string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // Without handled/, and with one holding another application.
  for (bool withHandled : {false, true}) {
    SCOPED_TRACE(withHandled);
    if (withHandled) {
      std::filesystem::create_directory(folder.path() / "apps" / "handled");
      folder.write("apps/handled/" + second, record({"Bo", "Cy", "5", "42", "", "", "", "Y", "N", "Y", "N"}));
    }
    // Taken after this round's setup, so any difference later comes from the undo.
    std::vector<std::string> before = contents();
    for (const std::string& id : {first, std::string("20261224")}) {
      Finished undo = run(folder, {"-d", apps, "done", "--undo", id});
      EXPECT_EQ(undo.status, 1) << id;
      EXPECT_EQ(undo.out, "");
      EXPECT_NE(undo.err.find(" among the handled ones\n"), std::string::npos) << undo.err;
      EXPECT_EQ(contents(), before) << id;
    }
  }
}

TEST(Program, EveryCsvRowReadsToTheHeadersWidthWithARealCsvReader) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "apps");
  const std::string apps = (folder.path() / "apps").string();
  // The answers mix beginnings of formulas with a comma and quotes, so both the apostrophe and the
  // quoting have to survive a real reader.
  folder.write("apps/" + first,
               record({"=SUM(1+2)", "Cy, Jr", "+1 555", "42", "@r1", "say \"hi\"", "-", "Y", "N", "Y", "N"}));
  folder.write("apps/" + second, "Di\r\nEve\r\n");
  folder.write("apps/notes, old.txt", "call Ann back\nand Bo\n");
  folder.write("apps/.incoming-Ab12", "Zed\r\n");
  // Sets the access and modification times 600 seconds back, from which the tool derives the "10
  // minutes old" expected below.
  timespec old[2] = {{std::time(nullptr) - 600, 0}, {std::time(nullptr) - 600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder.path() / "apps/.incoming-Ab12").c_str(), old, 0), 0);
  // A folder gets a row as well, and its name must be kept from beginning a formula.
  std::filesystem::create_directory(folder.path() / "apps" / "=old");
  const std::string id1 = first.substr(0, first.size() - 4), id2 = second.substr(0, second.size() - 4);
  // Beside apps, not in it, so the export does not become an entry of the folder it describes.
  const std::string csvFile = (folder.path() / "apps.csv").string();
  for (bool bom : {false, true}) {
    SCOPED_TRACE(bom);
    std::vector<std::string> arguments = {"-d", apps, "export", "--csv", "-o", csvFile};
    if (bom) arguments.push_back("--bom");
    Finished exported = run(folder, arguments);
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The reader script gets the file, perhaps --bom, and then groups of three: the id cell that
    // picks the row, the column, and the cell expected there. The id is given as exported, hence
    // '=old with its apostrophe and <32> for the blank after the comma.
    std::vector<std::string> check = {VORQ_CSV_READER, csvFile};
    if (bom) check.push_back("--bom");
    for (const std::string& expected : std::vector<std::string>{
             id1,
             "handle",
             "'=SUM(1+2)",
             id1,
             "name",
             "Cy, Jr",
             id1,
             "phone",
             "'+1 555",
             id1,
             "reference1",
             "'@r1",
             id1,
             "reference2",
             "say \"hi\"",
             id1,
             "reference3",
             "'-",
             id1,
             "problem",
             "",
             id2,
             "problem",
             "truncated: the file ends inside the phone",
             "notes,<32>old.txt",
             "problem",
             "its name is not a collected application's; its lines end in LF alone, not CR LF: not as the form "
             "writes them (rewritten by an editor?)",
             ".incoming-Ab12",
             "problem",
             "a collection that never finished, 10 minutes old; truncated: the file ends inside the name",
             "'=old",
             "problem",
             "its name is not a collected application's; a folder, not a file"})
      check.push_back(expected);
    Finished read = run(folder, check, As::itself, "python3");
    // `run` gives 127 when it cannot execute the program, which here means that python3 was not
    // found.
    if (read.status == 127) GTEST_SKIP() << "python3, whose csv module reads the export, is not installed";
    EXPECT_EQ(read.status, 0) << read.err;
    // The five rows are the two applications, the note, the unfinished collection and the folder;
    // the header is not counted.
    EXPECT_EQ(read.out, "5 rows of 21 cells\n") << read.err;
  }
}

TEST(Program, ShortOptionsForHelpAndVersion) {
  TempFolder folder;
  Finished help = run(folder, {"--help"}), h = run(folder, {"-h"});
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out, help.out);
  EXPECT_NE(help.out.find("vorq-applications(1)"), std::string::npos) << help.out;
  Finished version = run(folder, {"--version"}), v = run(folder, {"-V"});
  EXPECT_EQ(v.status, 0);
  EXPECT_TRUE(v.out.starts_with("vorq-applications ")) << v.out;
  EXPECT_EQ(v.out, version.out);
}

TEST(Program, PermissionDeniedSaysWhichGroupToJoin) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the tool as nobody against folders of other groups";
  TempFolder folder;
  // Lets nobody pass through the outer folder, so the refusal comes from apps itself and the
  // advice names its group.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  const gid_t officers = 50;  // a group nobody is not in; its name is what the system calls it
  group* entry = ::getgrgid(officers);
  // Copied at once: getgrgid may reuse its storage at the next call, and one follows below. A
  // system without group 50 gives null, and then the number stands for the name.
  const std::string officersName = entry ? entry->gr_name : std::to_string(officers);
  std::filesystem::create_directory(folder.path() / "apps");
  const std::string apps = (folder.path() / "apps").string();
  ASSERT_EQ(::chown(apps.c_str(), 0, officers), 0);
  ASSERT_EQ(::chmod(apps.c_str(), 02750), 0);

  Finished closed = run(folder, {"-d", apps}, As::nobody);
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "vorq-applications: cannot read " + apps +
                            ": permission denied; ask to be added to the group " + officersName +
                            " (the folder's group)\n");

  // The folder open to all, its files not: one of the officers' group, one
  // collected before the folder had that group.
  ASSERT_EQ(::chmod(apps.c_str(), 02755), 0);
  const std::string bytes = record({"Zed", "Ann", "5", "42", "r1", "r2", "r3", "Y", "N", "Y", "N"});
  folder.write("apps/" + first, bytes);
  folder.write("apps/" + second, bytes);
  ASSERT_EQ(::chown((apps + "/" + first).c_str(), 0, officers), 0);
  // Set back to group 0 explicitly, because files made in a folder with the set-group-ID bit take
  // the folder's group.
  ASSERT_EQ(::chown((apps + "/" + second).c_str(), 0, 0), 0);
  for (const std::string& name : {first, second}) ASSERT_EQ(::chmod((apps + "/" + name).c_str(), 0640), 0);
  Finished list = run(folder, {"-d", apps}, As::nobody);
  // Files that cannot be read are problems in the list, not a failure of the run, unlike the
  // closed folder above.
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("PROBLEM: cannot be read: permission denied; ask to be added to the group " + officersName +
                          " (the file's group)  " + first.substr(0, first.size() - 4) + "\n"),
            std::string::npos)
      << list.out;
  group* root = ::getgrgid(0);
  EXPECT_NE(list.out.find("PROBLEM: cannot be read: permission denied; its group is " +
                          std::string(root ? root->gr_name : "0") + ", not the folder's " + officersName +
                          ": ask the sysop to give it the folder's group  "),
            std::string::npos)
      << list.out;
}

TEST(Program, AListOnATerminalIsCutToItsWidth) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "apps");
  const std::string apps = (folder.path() / "apps").string();
  folder.write("apps/" + first, record({"Zed", "Ann Lee", "555-0199", "42", "r1", "r2", "r3", "Y", "N", "Y", "N"}));
  // A pseudo-terminal: the child writes to the slave side as to a real terminal and the test reads
  // the master. The slave can be opened only after grantpt and unlockpt.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string slaveName = ::ptsname(master);
  winsize size{};
  // The child applies this width before the exec, so the tool finds it when it starts.
  size.ws_col = 40;
  size.ws_row = 24;
  pid_t pid = ::fork();
  if (pid == 0) {
    int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    ::ioctl(slave, TIOCSWINSZ, &size);
    ::dup2(slave, 1);
    ::execl(VORQ_APPLICATIONS_BINARY, VORQ_APPLICATIONS_BINARY, "-d", apps.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child has ended and its output waits in the terminal's buffer.
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  std::string shown;
  char buffer[4096];
  // Being non-blocking, the read ends with an error once the buffer is empty instead of waiting
  // for more.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
  ::close(master);
  // Both cut lines fill 40 columns: 19 for the time, 2 blanks, 13 for the address, 2 blanks, Zed
  // and the ellipsis, which is three bytes but one column. The terminal turns each LF into CR LF.
  EXPECT_EQ(shown,
            "Collected (UTC)      From  Handle | Nam\xe2\x80\xa6\r\n"
            "2026-12-24 09:00:00  10.0.0.1:4000  Zed\xe2\x80\xa6\r\n"
            "1 waiting\r\n");
}

}  // namespace
