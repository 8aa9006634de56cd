// A test fixture that runs each test in a fresh temporary working folder,
// since file names are upper-cased and so are best given relative to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "support/ErrorOf.h"
#include "support/TempFolder.h"

/// Runs each test in its own temporary working directory.
class InTempFolder : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = std::make_unique<TempFolder>(); }
  void TearDown() override { folder_.reset(); }

  /// Writes `bytes` as the whole file `name` in the working folder.
  void writeFile(const std::string& name, std::string_view bytes) const { folder_->write(name, bytes); }
  /// The whole file `name` as bytes.
  std::string fileBytes(const std::string& name) const { return folder_->read(name); }

 private:
  std::unique_ptr<TempFolder> folder_;
};
