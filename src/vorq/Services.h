// The services main builds and hands to every feature.
#pragma once

class TextScreen;
class LineInput;
class FileTable;
class Shell;
class Delay;

/// References to the program's services; main owns them.
struct Services {
  TextScreen& screen;
  LineInput& lineInput;
  FileTable& files;
  Shell& shell;
  Delay& delay;
};
