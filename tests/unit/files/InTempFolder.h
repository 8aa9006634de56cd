// A test fixture that runs each test in a fresh temporary working folder,
// since file names are upper-cased and so are best given relative to it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/TempFolder.h"
#include "system/ServiceError.h"

/// Runs each test in its own temporary working directory.
class InTempFolder : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = std::make_unique<TempFolder>(); }
  void TearDown() override { folder_.reset(); }

  /// Writes `bytes` as the whole file `name` in the working folder.
  static void writeFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + name);
  }
  /// The whole file `name` as bytes.
  static std::string fileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::unique_ptr<TempFolder> folder_;
};

/// The error number that `action` throws as a ServiceError, or 0 when it throws none.
template <typename Action>
ErrorNumber errorOf(Action&& action) {
  try {
    action();
  } catch (const ServiceError& error) {
    return error.number;
  }
  return 0;
}
