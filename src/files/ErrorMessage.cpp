// The error numbers in words, for files and for the command interpreter.
#include "files/ErrorMessage.h"

#include <algorithm>
#include <iterator>

namespace {

/// What an error number means for a data file, and for the interpreter that COMSPEC names.
struct Words {
  // The search key. The first row with a matching number wins, so a second row for the same number
  // would never be reached; the order of the rows is otherwise free.
  ErrorNumber number;
  // Follows the subject and ": " when there is one, so it must read well both after a name and
  // alone.
  std::string_view file;
  // Must be filled even where it equals `file`: there is no fallback between the two, and an
  // omitted one would leave the report without words.
  std::string_view interpreter;
};

// 5 is the one error without a subject of its own: COMSPEC is not there at
// all; 7 comes only from starting the interpreter.
constexpr Words table[] = {
    {5, "COMSPEC is not set; point it at vorq-command", "COMSPEC is not set; point it at vorq-command"},
    {7, "not enough memory to start the command interpreter; close other programs and try again",
     "not enough memory to start the command interpreter; close other programs and try again"},
    {51, "the system reported a failure", "the command interpreter cannot be started; point COMSPEC at vorq-command"},
    {52, "no file is open under that number", "no file is open under that number"},
    {53, "no such file in this folder", "no such file; point COMSPEC at vorq-command"},
    {54, "the file is open the other way (reading, not writing, or the reverse)",
     "the file is open the other way (reading, not writing, or the reverse)"},
    {55, "the file is open already", "the file is open already"},
    {57, "the device failed", "the device failed"},
    {61, "the disk is full or the file-size limit is reached; free some space or raise the limit",
     "the disk is full or the file-size limit is reached; free some space or raise the limit"},
    {62, "the file ends too early; a newsletter needs its header and as many pages of 15 lines as it counts",
     "the file ends too early"},
    {64, "the file name is empty", "the file name is empty"},
    {67, "too many files are open; raise the limit (ulimit -n)",
     "too many files are open; raise the limit (ulimit -n)"},
    {70, "the disk is read-only", "the disk is read-only"},
    {71, "the drive is not ready", "the drive is not ready"},
    {72, "the disk could not be read or written", "the disk could not be read or written"},
    {75, "access denied; it must be a regular file that you may read, or write for the application",
     "access denied: not a program you may run; point COMSPEC at vorq-command"},
    {76, "a folder on its path does not exist", "a folder on its path does not exist; point COMSPEC at vorq-command"},
};

}  // namespace

// Error 53 on "DATA6" gives "vorq: error 53: DATA6: no such file in this folder"; on a subject
// starting with "COMSPEC" the same number takes the interpreter's words.
std::string describeError(ErrorNumber number, std::string_view subject) {
  std::string line = "vorq: error " + std::to_string(number) + ": ";
  // Only the prefix is tested, as the interpreter's path follows it.
  bool interpreter = subject.starts_with("COMSPEC");
  const Words* found =
      std::find_if(std::begin(table), std::end(table), [&](const Words& w) { return w.number == number; });
  // Numbers without a row, such as the 6 that `toSingle` throws, still get a line with their
  // number and subject.
  if (found == std::end(table)) {
    if (!subject.empty()) line.append(subject).append(": ");
    return line + "an unexpected failure";
  }
  // Leaves before the subject is added, because these words name COMSPEC themselves.
  if (number == 5) return line.append(found->file);
  if (!subject.empty()) line.append(subject).append(": ");
  return line.append(interpreter ? found->interpreter : found->file);
}

// The error's location is left out here; `reportError` shows it on the screen.
std::string describeError(const ServiceError& error) { return describeError(error.number, error.subject); }
