// Every service a feature needs, built on test fakes: a display that keeps
// its last frame, the test's own keys, and a delay that does not wait.
#pragma once

#include <string>
#include <vector>

#include "Services.h"
#include "console/ConsoleDevice.h"
#include "console/Delay.h"
#include "console/LineInput.h"
#include "console/TextScreen.h"
#include "console/ToneQueue.h"
#include "files/CommandShell.h"
#include "files/FileTable.h"
#include "support/NullDisplay.h"
#include "support/ScriptedKeys.h"

/// A delay that returns at once.
struct NoDelay : Delay {
  void wait(long) override {}
};

/// The services of the program, on fakes. The key source and the delay are
/// the test's, and only have to exist by the time the feature uses them.
struct ServiceBundle {
  /// How the screen starts, and the environment the command shell sees.
  struct Start {
    Position cursor{1, 1};
    Grid cells{};
    std::vector<std::string> environment{};
  };

  ServiceBundle(KeySource& keys, Delay& delay, const Start& start)
      : screen(display, keys, tones, start.cursor, start.cells),
        shell(console, keys, start.environment),
        services{screen, lineInput, files, shell, delay} {}
  ServiceBundle(KeySource& keys, Delay& delay) : ServiceBundle(keys, delay, Start{}) {}

  NullDisplay display;
  ToneQueue tones{[this] { display.bell(); }, std::chrono::milliseconds(0)};
  TextScreen screen;
  ConsoleDevice console{screen, tones};
  LineInput lineInput{screen};
  FileTable files;
  CommandShell shell;
  Services services;
};
