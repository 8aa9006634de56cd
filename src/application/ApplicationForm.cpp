// The application form: one straight run of screen texts, typed lines and
// single keys, ending in the thirteen lines of the application file.
#include "application/ApplicationForm.h"

#include "application/ApplicationRecord.h"
#include "console/LineInput.h"
#include "console/TextScreen.h"
#include "files/FileTable.h"

namespace {
constexpr int applicationFile = 1;
constexpr std::string_view applicationFileName = "VORQAPP!.TXT";
constexpr int formColour = 1;

// The two identities that get the scripted exchange instead of the form. The
// comparison is of whole bytes: length and case must agree.
constexpr std::string_view knownHandle = "Corvane";
constexpr std::string_view knownName = "Tam Quillery";

// "\xA8" is the inverted question mark of code page 437.
constexpr std::string_view closingMark = "\xA8?]";
}  // namespace

ApplicationForm::ApplicationForm(Services& services) : services_(services) {}

void ApplicationForm::run() {
  TextScreen& screen = services_.screen;
  // The file is emptied before anything is drawn, so an earlier application
  // is gone even if this run takes the scripted exchange.
  services_.files.openFile(applicationFile, applicationFileName, FileMode::output);
  // No setColour first: the screen is cleared in the colour the menu's echo left.
  screen.clearScreen();

  ApplicationRecord record;
  record.handle = askLine({2, 2, "Handle [\xA8?", 40, 1, " Handle [\xA8"});
  if (record.handle == knownHandle) {
    scriptedExchange();
    return;
  }
  record.name = askLine({3, 2, "Name   [\xA8?", 40, 1, " Name   [\xA8"});
  if (record.name == knownName) {
    scriptedExchange();
    return;
  }
  // The prompt has one blank fewer than the label, so its bracket lands one
  // column left of the label's.
  record.phone = askLine({5, 2, "Phone  [\xA8?", 25, 1, " Phone [\xA8"});

  writeAt(5, 40, "Age [  ] ");
  record.age = screen.readKeys(2);
  writeAt(5, 45, record.age);

  screen.setColour(formColour);
  writeAt(7, 2, "Three References");
  record.reference1 = askLine({8, 4, "1 [\xA8?", 40, 4, "1 [\xA8"});
  record.reference2 = askLine({9, 4, "2 [\xA8?", 40, 4, "2 [\xA8"});
  record.reference3 = askLine({10, 4, "3 [\xA8?", 40, 4, "3 [\xA8"});

  record.hackerKey = askKey(12, 2, "Are you a Hacker? [Y/N] ");
  record.phreakerKey = askKey(14, 2, "Are you a Phreaker? [Y/N] ");
  record.pirateKey = askKey(16, 2, "Are you a Pirate? [Y/N] ");
  record.anarchistKey = askKey(18, 2, "Are you an Anarchist? [Y/N] ");
  // The last four answers are waited for but not kept.
  askKey(20, 2, "Are you a happy? [Y/N] ");
  askKey(22, 2, "Are you related to Ilsa? [Y/N] ");
  askKey(12, 40, "Are you in the Navy? [Y/N] ");
  askKey(14, 40, "Do you know Marit Lascomb? [Y/N] ");

  writeAt(16, 45, "   Well hell, who doesn't?!");
  record.write(services_.files, applicationFile);
}

std::string ApplicationForm::askLine(const TypedQuestion& question) {
  services_.screen.setColour(formColour);
  writeAt(question.row, question.labelColumn, question.label);
  writeAt(question.row, question.markColumn, closingMark);
  services_.screen.locate(question.row, question.promptColumn);
  services_.lineInput.inputLine(question.prompt);
  return services_.lineInput.nextField();
}

std::string ApplicationForm::askKey(int row, int column, std::string_view question) {
  services_.screen.setColour(formColour);
  writeAt(row, column, question);
  return services_.screen.readKeys(1);
}

void ApplicationForm::writeAt(int row, int column, std::string_view text) {
  services_.screen.locate(row, column);
  services_.screen.printText(text);
  services_.screen.endLine();
}

// The screen is not cleared: what was drawn of rows 2 and 3 stays, and
// nothing is written to the application file.
void ApplicationForm::scriptedExchange() {
  TextScreen& screen = services_.screen;
  screen.setColour(formColour);
  writeAt(6, 2, "Is your mother a corpse? [Y/N] ");
  screen.readKeys(1);
  screen.setColour(formColour);
  writeAt(8, 4, "I know if you're lying!");
  screen.setColour(formColour);
  writeAt(10, 2, "Do you fuck with corpses? [Y/N] ");
  screen.readKeys(1);
  writeAt(12, 2, "Why do I bother asking a question I know the answer to?");
}
