// The record's layout as the form writes it, read one field at a time.
#include "secretary/RecordReading.h"

#include <algorithm>
#include <string>

#include "secretary/RecordFields.h"

namespace {

constexpr std::size_t typedLimit = 255;
constexpr std::string_view lineEnd = "\r\n";

std::string number(std::size_t n) { return std::to_string(n); }

/// Whether `rest`, which is shorter than `wanted`, is how `wanted` begins:
/// the file was cut off there.
bool cutShort(std::string_view rest, std::string_view wanted) {
  return rest.size() < wanted.size() && wanted.starts_with(rest);
}

}  // namespace

RecordReading RecordReading::read(std::string_view bytes) {
  RecordReading reading = readLayout(bytes);
  if (reading.complete()) return reading;
  // A file whose lines mostly end in LF alone was rewritten: what the layout
  // found in it is not what the form wrote, so nothing of it is kept. (A
  // record holds an LF alone only where one was typed or pressed as a key.)
  // The layout has the first word: a file cut off after one such LF, as a
  // handle of x and Ctrl-J is, is a cut record, not an editor's lines.
  std::size_t lineEnds = 0, bareLineFeeds = 0, bareReturns = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    bool returnBefore = at > 0 && bytes[at - 1] == '\r';
    if (bytes[at] == '\n') ++(returnBefore ? lineEnds : bareLineFeeds);
    if (returnBefore && bytes[at] != '\n') ++bareReturns;
  }
  if (!bytes.empty() && bytes.back() == '\r') ++bareReturns;
  if (reading.cut && bareLineFeeds < 2) return reading;
  if (bareLineFeeds > lineEnds && bareLineFeeds > bareReturns) {
    reading = RecordReading{};
    reading.problem = "its lines end in LF alone, not CR LF: not as the form writes them (rewritten by an editor?)";
  }
  return reading;
}

RecordReading RecordReading::readLayout(std::string_view bytes) {
  RecordReading reading;
  if (bytes.empty()) {
    reading.problem = "empty: the form was left before its end";
    reading.cut = true;
    return reading;
  }
  std::size_t at = 0;
  for (const RecordField& field : recordFields) {
    std::string_view rest = bytes.substr(at);
    std::size_t length = field.width;
    if (length == 0) {
      length = rest.find('\r');
      if (length == std::string_view::npos) {
        reading.problem = rest.size() > typedLimit
                              ? std::string(field.inProblem) + " runs on for " + number(rest.size()) +
                                    " bytes without a line end, more than the 255 the form takes"
                              : "truncated: the file ends inside " + std::string(field.inProblem);
        reading.cut = rest.size() <= typedLimit;
        return reading;
      }
      if (length > typedLimit) {
        reading.problem =
            std::string(field.inProblem) + " is " + number(length) + " bytes long, more than the 255 the form takes";
        return reading;
      }
    }
    std::string_view after = rest.substr(std::min(length, rest.size()));
    if (rest.size() < length || cutShort(after, lineEnd)) {
      reading.problem = "truncated: the file ends inside " + std::string(field.inProblem);
      reading.cut = true;
      return reading;
    }
    if (!after.starts_with(lineEnd)) {
      reading.problem = field.width == 0 ? "a CR without an LF after " + std::string(field.inProblem)
                                         : std::string(field.inProblem) + " is not " +
                                               (field.width == 2 ? "two keys" : "one key") + " followed by CR LF";
      return reading;
    }
    reading.record.*field.member = std::string(rest.substr(0, length));
    ++reading.fieldsRead;
    at += length + lineEnd.size();
  }

  std::string_view rest = bytes.substr(at);
  if (cutShort(rest, lineEnd)) {
    reading.problem = "truncated: the file ends before the empty line after the keys";
    reading.cut = true;
    return reading;
  }
  if (!rest.starts_with(lineEnd)) {
    reading.problem = "the line after the Anarchist key is not empty";
    return reading;
  }
  rest.remove_prefix(lineEnd.size());
  std::string credit = std::string(ApplicationRecord::creditLine) + std::string(lineEnd);
  if (cutShort(rest, credit)) {
    reading.problem = "truncated: the file ends inside the credit line";
    reading.cut = true;
    return reading;
  }
  if (!rest.starts_with(credit)) {
    reading.problem = "the last line is not the form's credit line";
    return reading;
  }
  if (rest.size() > credit.size()) {
    reading.problem = "too long: " + number(rest.size() - credit.size()) + " bytes after the record's end";
    return reading;
  }
  return reading;
}
