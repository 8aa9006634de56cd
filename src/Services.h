// The services main builds and hands to every feature.
#pragma once

class TextScreen;
class LineInput;
class FileTable;
class CommandShell;
class Delay;

/// References to the program's services; main owns them.
struct Services {
  TextScreen& screen;
  LineInput& lineInput;
  FileTable& files;
  CommandShell& shell;
  Delay& delay;
};
