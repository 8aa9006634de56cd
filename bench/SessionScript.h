// The keys of the scripted session the byte benchmarks play on the demo: the
// three newsletters paged through, the form with a few answers, key 6, key 7.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

/// One key of the script and what it leads to.
struct ScriptStep {
  /// The bytes typed.
  std::string key;
  /// The kind of change: "full menu", "page turn", "key echo", "form step",
  /// "key 6 (same menu)" or "farewell".
  std::string kind;
  /// What the screen shows afterwards, in words.
  std::string what;
  /// Whether the program ends after it.
  bool ends = false;
};

/// The page count of a newsletter in `demo` (its fourth line).
inline int newsletterPages(const std::filesystem::path& demo, const std::string& name) {
  std::ifstream in(demo / name, std::ios::binary);
  std::string line;
  for (int i = 0; i < 4; ++i) std::getline(in, line);
  return std::stoi(line);
}

/// The whole script for the demo in `demo`; the start (a full menu) comes before it.
inline std::vector<ScriptStep> sessionScript(const std::filesystem::path& demo) {
  std::vector<ScriptStep> script;
  auto step = [&](std::string key, std::string kind, std::string what) {
    script.push_back({std::move(key), std::move(kind), std::move(what), false});
  };
  // Each byte of `text` one key, each its own step.
  auto type = [&](const std::string& text, const std::string& what) {
    for (char c : text) step(std::string(1, c), "key echo", what + " '" + std::string(1, c) + "'");
  };
  for (const char* key : {"1", "2", "3"}) {
    const std::string name = key[0] == '1' ? "DATA5" : key[0] == '2' ? "DATA6" : "DATA7";
    const int pages = newsletterPages(demo, name);
    step(key, "page turn", name + " page 1 (key " + key + ")");
    for (int page = 2; page <= pages; ++page) step("\r", "page turn", name + " page " + std::to_string(page));
    step("\r", "full menu", "menu after " + name);
  }
  step("4", "form step", "form: handle");
  type("Zed", "handle");
  step("\r", "form step", "form: name");
  type("Ann Lee", "name");
  step("\r", "form step", "form: phone");
  type("555-0199", "phone");
  step("\r", "form step", "form: age");
  step("2", "form step", "form: first age key");
  step("5", "form step", "form: reference 1");
  type("Bo", "reference 1");
  step("\r", "form step", "form: reference 2");
  type("Cy", "reference 2");
  step("\r", "form step", "form: reference 3");
  type("Caf", "reference 3");
  step("\r", "form step", "form: yes/no question 1");
  const std::string answers = "YnNyYNY";
  for (std::size_t i = 0; i < answers.size(); ++i)
    step(std::string(1, answers[i]), "form step", "form: yes/no question " + std::to_string(i + 2));
  step("N", "full menu", "menu after the form");
  step("6", "key 6 (same menu)", "menu drawn again");
  script.push_back({"7", "farewell", "farewell banner, the end", true});
  return script;
}
