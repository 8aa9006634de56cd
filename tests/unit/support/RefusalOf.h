// What the door refuses, for the tables of cases of its readers' tests.
#pragma once

#include <string>

#include "door/DoorRefusal.h"

/// The message of the DoorRefusal that `action` throws, or "accepted".
template <typename Action>
std::string refusalOf(Action&& action) {
  try {
    action();
  } catch (const DoorRefusal& refusal) {
    return refusal.what();
  }
  return "accepted";
}
