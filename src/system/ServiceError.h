// The one way a failing service operation reports: an error number and the
// call site it happened at. Only main catches it.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

/// The error numbers of the error report.
using ErrorNumber = int;

/// A location number for a call site: the source file's tag, its line and its
/// column, so that two call sites never share a number in practice.
constexpr unsigned locationOf(const std::source_location& where) {
  std::string_view file = where.file_name();
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return (hash % 1000) * 1000000 + (where.line() % 10000) * 100 + where.column() % 100;
}

/// A failed service operation.
struct ServiceError : std::exception {
  ServiceError(ErrorNumber n, unsigned where) : number(n), location(where) {}
  ServiceError(ErrorNumber n, const std::source_location& where, std::string about = {})
      : number(n), location(locationOf(where)), subject(std::move(about)) {}
  const char* what() const noexcept override { return "service error"; }
  ErrorNumber number;
  unsigned location;
  /// What the operation failed on, for the words after the report: a file's
  /// name as the program opened it, or "COMSPEC=" and the interpreter's path; may be empty.
  std::string subject;
};
