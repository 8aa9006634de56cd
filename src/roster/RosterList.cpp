// The council roster of the club, as it stands this autumn.
#include "roster/RosterList.h"

namespace {
// Four headings, then rank and handle; "Protectors in Chambers" carry no rank.
constexpr std::array<std::string_view, RosterList::size> roster{
    "The Masters In Council",
    "Demon Lord Crimson Byte",
    "Demon Prince Null Vector",
    "Demon Prince Modem Wraith",
    "Officio Assassinorum",
    "Death Master Silicon Reaper",
    "Inquisitor Baud Rogue",
    "Inquisitor Hex Phantom",
    "Inquisitor Cipher Fang",
    "Inquisitor Data Ghoul (In Training)",
    "Inquisitor Dark Carrier",
    "Occulti Magestri",
    "Emperator Ghost Parity",
    "Avatar Warp Factor",
    "Avatar ANSI Shade",
    "Protectors in Chambers",
    "Thrash Daemon",
    "Zmodem Kid",
    "Lost Sector",
    "Turbo Nomad",
    "Glitch Hound",
};

constexpr bool allFit() {
  for (std::string_view entry : roster)
    if (entry.size() > RosterList::maxEntryLength) return false;
  return true;
}
static_assert(allFit(), "a roster entry must fit from column 10 within 35 columns");
}  // namespace

std::string_view RosterList::next() {
  std::string_view entry = roster[position_];
  position_ = (position_ + 1) % roster.size();
  return entry;
}

const std::array<std::string_view, RosterList::size>& RosterList::entries() { return roster; }
