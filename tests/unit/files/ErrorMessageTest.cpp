// The error line on standard error: the number, the subject, the words.
#include "files/ErrorMessage.h"

#include <gtest/gtest.h>

namespace {

// Compares whole error lines from describeError, which puts the program name, the number, an
// optional subject and the advice into one string. The subject does more than fill a gap: when it
// starts with "COMSPEC=", the words speak of the command interpreter instead of a data file. A
// second form takes a caught ServiceError and works from its number.
TEST(ErrorMessage, SaysWhatFailedAndHowToFixIt) {
  struct Case {
    ErrorNumber number;
    std::string_view subject;
    std::string_view line;
  };
  // Number 53 shows the choice: DATA6 gets "in this folder", while COMSPEC=/opt/vorq-command is
  // told where to point COMSPEC. An empty subject drops out together with its colon. Number 5
  // leaves out even a given subject, as its words already name COMSPEC. 99 is not in the table and
  // takes the fallback.
  const Case cases[] = {
      {5, "", "vorq: error 5: COMSPEC is not set; point it at vorq-command"},
      {5, "COMSPEC", "vorq: error 5: COMSPEC is not set; point it at vorq-command"},
      {53, "DATA6", "vorq: error 53: DATA6: no such file in this folder"},
      {53, "", "vorq: error 53: no such file in this folder"},
      {53, "COMSPEC=/opt/vorq-command",
       "vorq: error 53: COMSPEC=/opt/vorq-command: no such file; point COMSPEC at vorq-command"},
      {75, "COMSPEC=/tmp",
       "vorq: error 75: COMSPEC=/tmp: access denied: not a program you may run; point COMSPEC at vorq-command"},
      {75, "VORQAPP!.TXT",
       "vorq: error 75: VORQAPP!.TXT: access denied; it must be a regular file that you may read, or write for the "
       "application"},
      {76, "VORQAPP!.TXT", "vorq: error 76: VORQAPP!.TXT: a folder on its path does not exist"},
      {61, "VORQAPP!.TXT",
       "vorq: error 61: VORQAPP!.TXT: the disk is full or the file-size limit is reached; free some space or raise the "
       "limit"},
      {62, "DATA7",
       "vorq: error 62: DATA7: the file ends too early; a newsletter needs its header and as many pages of 15 lines as "
       "it counts"},
      {7, "COMSPEC=/opt/vorq-command",
       "vorq: error 7: COMSPEC=/opt/vorq-command: not enough memory to start the command interpreter; close other "
       "programs and "
       "try again"},
      {99, "", "vorq: error 99: an unexpected failure"},
      {99, "DATA5", "vorq: error 99: DATA5: an unexpected failure"},
  };
  for (const Case& c : cases) EXPECT_EQ(describeError(c.number, c.subject), c.line);
}

// Every number the error table knows has words of its own, for files and for
// the interpreter, and none is the fallback.
TEST(ErrorMessage, EveryKnownNumberHasWords) {
  for (ErrorNumber n : {5, 7, 51, 52, 53, 54, 55, 57, 61, 62, 64, 67, 70, 71, 72, 75, 76}) {
    for (std::string_view subject : {"DATA5", "COMSPEC=/x"}) {
      std::string line = describeError(n, subject);
      EXPECT_TRUE(line.starts_with("vorq: error " + std::to_string(n) + ": ")) << line;
      // The fallback reads "an unexpected failure", so finding that word would mean a number has
      // lost its own text. A number added to the table belongs in this list too.
      EXPECT_EQ(line.find("unexpected"), std::string::npos) << line;
    }
  }
}

TEST(ErrorMessage, ACaughtErrorIsDescribedByItsNumber) {
  // This form has no subject to name, and the second value, 1234, must not appear in the line.
  EXPECT_EQ(describeError(ServiceError(53, 1234u)), "vorq: error 53: no such file in this folder");
}

}  // namespace
