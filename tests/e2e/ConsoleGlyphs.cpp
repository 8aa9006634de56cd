// The console's code page 437 table, built into the end-to-end tests so that
// they read the terminal's glyphs back with the table the program draws with.
#include "console/Cp437.cpp"  // NOLINT(bugprone-suspicious-include)
