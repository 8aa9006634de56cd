// Both exports share the columns: who, when and where from, then the
// record's fields in its own order, then the problem.
#include "secretary/Exports.h"

#include <cstdint>
#include <string_view>

#include "secretary/RecordFields.h"
#include "secretary/ShownText.h"

namespace {

// Writes the same applications in two forms, building each output as one string in memory. Small
// helpers turn single values into text, and csv and json join them in a fixed column order,
// walking recordFields so that the record's columns and values stay in step. Fields at or beyond
// fieldsRead were not read whole and are left out: blank in CSV, null in JSON. Text from the
// record goes through ShownText before it is quoted or escaped.
std::string_view kindName(Application::Kind kind) {
  switch (kind) {
    case Application::Kind::collected: return "collected";
    case Application::Kind::unfinished: return "unfinished";
    case Application::Kind::stray: return "stray";
  }
  return "stray";
}

/// "YYYY-MM-DDTHH:MM:SSZ" for a stamp "YYYYMMDD-HHMMSS".
std::string isoTime(std::string_view stamp) {
  std::string readable = readableStamp(stamp);
  // Index 10 is the blank between date and time, so 20240102-030405 becomes 2024-01-02T03:04:05Z.
  // A stamp that readableStamp passed through at another length only gains the Z.
  if (readable.size() == 19) readable[10] = 'T';
  return readable + "Z";
}

/// A JSON string of UTF-8 `text`, with every control character escaped.
std::string jsonString(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "\"";
  // The unsigned type matters: as a signed char, a UTF-8 byte from 0x80 up would be negative and
  // count as a control character below.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += digits[c >> 4];
          out += digits[c & 0x0F];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

/// Bytes as a JSON string in which each byte is the character of its number:
/// printable ASCII as itself, every other byte as \u00XX.
std::string jsonBytes(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : bytes) {
    // Quote and backslash are printable, so they must be caught before the next branch would copy
    // them bare.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\u00";
      out += digits[c >> 4];
      out += digits[c & 0x0F];
    }
  }
  return out + "\"";
}

}  // namespace

namespace Exports {

std::string csvCell(std::string_view text) {
  // A spreadsheet runs a cell that begins so as a formula (=SUM(1+2), or
  // @ and a function); a leading ' makes it text, shown without the '.
  std::string cell;
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) cell = "'";
  cell += text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string csv(const std::vector<Application>& applications, bool bom) {
  std::string out = bom ? "\xEF\xBB\xBF" : "";
  out += "id,handled,kind,time,address,port,host,pid,sequence";
  for (const RecordField& field : recordFields) out += "," + std::string(field.column);
  out += ",problem\r\n";
  for (const Application& a : applications) {
    const CollectedName empty;
    const CollectedName& name = a.collected ? *a.collected : empty;
    out += csvCell(ShownText::visibleName(a.id())) + "," + (a.handled ? "yes" : "no") + "," +
           std::string(kindName(a.kind)) + "," + isoTime(a.stamp) + "," + csvCell(name.address) + "," +
           csvCell(name.port) + "," + csvCell(name.host) + "," + csvCell(name.pid) + "," + csvCell(name.sequence);
    for (std::size_t i = 0; i < recordFields.size(); ++i) {
      out += ",";
      if (static_cast<int>(i) >= a.reading.fieldsRead) continue;
      const std::string& value = a.reading.record.*recordFields[i].member;
      out += csvCell(recordFields[i].keys() ? ShownText::visibleKeys(value) : ShownText::visible(value));
    }
    out += "," + csvCell(a.problem) + "\r\n";
  }
  return out;
}

std::string json(const std::vector<Application>& applications) {
  std::string out = "[";
  bool first = true;
  for (const Application& a : applications) {
    out += first ? "\n" : ",\n";
    first = false;
    auto text = [](std::string_view s) { return s.empty() ? std::string("null") : jsonString(s); };
    out += "{\"id\":" + jsonString(ShownText::visibleName(a.id())) +
           ",\"file\":" + jsonString(ShownText::visibleName(a.fileName)) +
           ",\"handled\":" + (a.handled ? "true" : "false") + ",\"kind\":" + jsonString(kindName(a.kind)) +
           ",\"time\":" + jsonString(isoTime(a.stamp));
    if (a.collected) {
      out += ",\"address\":" + jsonString(a.collected->address) + ",\"port\":" + jsonString(a.collected->port) +
             ",\"host\":" + text(a.collected->host) + ",\"pid\":" + jsonString(a.collected->pid) +
             ",\"sequence\":" + jsonString(a.collected->sequence);
    } else {
      out += ",\"address\":null,\"port\":null,\"host\":null,\"pid\":null,\"sequence\":null";
    }
    for (std::size_t i = 0; i < recordFields.size(); ++i) {
      out += ",\"" + std::string(recordFields[i].column) + "\":";
      out += static_cast<int>(i) < a.reading.fieldsRead
                 ? jsonString(ShownText::utf8(a.reading.record.*recordFields[i].member))
                 : "null";
    }
    // Bytes that are not the whole file are the beginning of one too long to read.
    bool truncated = !a.bytesWhole && !a.bytes.empty();
    out += ",\"problem\":" + text(a.problem) + ",\"size\":" + (a.size < 0 ? "null" : std::to_string(a.size)) +
           ",\"truncated\":" + (truncated ? "true" : "false") +
           ",\"raw\":" + (a.bytesWhole ? jsonBytes(a.bytes) : "null") + "}";
  }
  return out + (first ? "]\n" : "\n]\n");
}

}  // namespace Exports
