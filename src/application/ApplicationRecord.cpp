// The application file's thirteen lines, written in one burst after the last question.
#include "application/ApplicationRecord.h"

#include "files/FileTable.h"

// One writeLine per line rather than a loop, so that a failed write is
// reported at a location of its own for each line.
void ApplicationRecord::write(FileTable& files, int number) const {
  files.writeLine(number, handle);
  files.writeLine(number, name);
  files.writeLine(number, phone);
  files.writeLine(number, age);
  files.writeLine(number, reference1);
  files.writeLine(number, reference2);
  files.writeLine(number, reference3);
  files.writeLine(number, hackerKey);
  files.writeLine(number, phreakerKey);
  files.writeLine(number, pirateKey);
  files.writeLine(number, anarchistKey);
  files.writeLine(number, "");
  files.writeLine(number, creditLine);
}
