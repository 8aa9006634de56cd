// The application form of key 4: typed answers and yes/no keys on one screen,
// written to the application file, or a short scripted exchange instead.
#pragma once

#include <string>
#include <string_view>

#include "Services.h"

/// One run of the application form, from opening the application file to
/// the point where the menu takes over again.
class ApplicationForm {
 public:
  explicit ApplicationForm(Services& services);
  /// Runs the whole form and returns when it is done; the application file is
  /// left open for the menu's entry to close. Service failures throw ServiceError.
  void run();

 private:
  /// A typed answer: its label, its closing mark and the prompt written over the label.
  struct TypedQuestion {
    int row;
    int labelColumn;
    std::string_view label;
    int markColumn;
    int promptColumn;
    std::string_view prompt;
  };

  /// Draws the question, reads one line and returns its first field.
  std::string askLine(const TypedQuestion& question);
  /// Writes the question in colour 1 and returns the one key read for it.
  std::string askKey(int row, int column, std::string_view question);
  /// Writes `text` at (row, column), followed by a line end.
  void writeAt(int row, int column, std::string_view text);
  /// The two questions with fixed replies that stand in for the rest of the form.
  void scriptedExchange();

  Services& services_;
};
