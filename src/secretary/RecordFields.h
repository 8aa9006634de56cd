// The eleven fields of an application record in the order the form writes
// them, with the names each kind of output gives them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "application/ApplicationRecord.h"

/// One field of the record.
struct RecordField {
  std::string ApplicationRecord::*member;  ///< Where it is held.
  std::size_t width;                       ///< Its bytes for a key answer; 0 for a typed answer.
  std::string_view column;                 ///< Its name in the exports.
  std::string_view label;                  ///< Its label in `show`.
  std::string_view inProblem;              ///< How a problem names it.

  /// Whether it is keys (the age and the yes/no answers) rather than typed text.
  bool keys() const { return width != 0; }
};

/// The fields, in the record's order.
inline constexpr std::array<RecordField, 11> recordFields = {{
    {&ApplicationRecord::handle, 0, "handle", "Handle", "the handle"},
    {&ApplicationRecord::name, 0, "name", "Name", "the name"},
    {&ApplicationRecord::phone, 0, "phone", "Phone", "the phone"},
    {&ApplicationRecord::age, 2, "age", "Age", "the age"},
    {&ApplicationRecord::reference1, 0, "reference1", "Reference 1", "reference 1"},
    {&ApplicationRecord::reference2, 0, "reference2", "Reference 2", "reference 2"},
    {&ApplicationRecord::reference3, 0, "reference3", "Reference 3", "reference 3"},
    {&ApplicationRecord::hackerKey, 1, "hacker", "Hacker", "the Hacker key"},
    {&ApplicationRecord::phreakerKey, 1, "phreaker", "Phreaker", "the Phreaker key"},
    {&ApplicationRecord::pirateKey, 1, "pirate", "Pirate", "the Pirate key"},
    {&ApplicationRecord::anarchistKey, 1, "anarchist", "Anarchist", "the Anarchist key"},
}};
