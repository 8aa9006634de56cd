// Application files written by the real application form on scripted keys:
// the honest source of what a record can hold.
#pragma once

#include <string>
#include <string_view>

#include "application/ApplicationForm.h"
#include "support/ServiceBundle.h"
#include "support/TempFolder.h"

/// The application file the form writes when `keys` are typed, which must
/// be the keys of one whole form; run in a folder of its own.
inline std::string formRecord(std::string_view keys) {
  TempFolder folder;
  ScriptedKeys scripted(keys);
  NoDelay delay;
  ServiceBundle bundle(scripted, delay);
  ApplicationForm(bundle.services).run();
  bundle.files.closeAll();
  return folder.read("VORQAPP!.TXT");
}

/// The keys of a form answered with these typed lines (each ended by an
/// Enter here), the two age keys and the four kept keys; the four other
/// questions get 'n'.
inline std::string formKeys(std::string_view handle, std::string_view name, std::string_view phone,
                            std::string_view age, std::string_view ref1, std::string_view ref2, std::string_view ref3,
                            std::string_view keys) {
  std::string typed;
  for (std::string_view line : {handle, name, phone}) (typed += line) += '\r';
  typed += age;
  for (std::string_view line : {ref1, ref2, ref3}) (typed += line) += '\r';
  typed += keys;
  typed += "nnnn";
  return typed;
}
