// The exports: CSV as RFC 4180 has it, and JSON whose raw bytes give the
// file back exactly, over records the form wrote and broken files.
#include "secretary/Exports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormRecord.h"
#include "ListedApplication.h"
#include "secretary/ShownText.h"

using namespace std::string_literals;

namespace {

// Builds applications in memory from a file name and bytes, exports them as CSV or JSON, and
// checks the text that comes out. The bytes come from the real form through formRecord and
// formKeys, or are broken on purpose, and applicationOf reads them as a record. `lines` then cuts
// an export into rows, and rawOf with rawBytes turns a JSON row back into file bytes to compare
// with the input. The two names here are shared by the tests: one has an IPv4 address and a host,
// the other an IPv6 address and no host.
const std::string name1 = "20261225-140211-203.0.113.9-51234-door-1-4242-1.TXT";
const std::string name2 = "20261224-090000-2001:db8::7-4000-318-2.TXT";

/// The bytes of a JSON string as `raw` holds them: each \u00XX or character
/// is one byte. Fails the test on anything else.
std::string rawBytes(std::string_view json) {
  std::string bytes;
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\') {
      bytes += json[i];
    } else if (json[i + 1] == 'u') {
      EXPECT_EQ(json.substr(i + 2, 2), "00");
      bytes += static_cast<char>(std::stoi(std::string(json.substr(i + 4, 2)), nullptr, 16));
      i += 5;
    } else {
      bytes += json[++i];
    }
  }
  return bytes;
}

/// The value of "raw" in one line of the JSON export.
std::string rawOf(const std::string& line) {
  std::size_t start = line.find("\"raw\":\"");
  EXPECT_NE(start, std::string::npos);
  start += 7;
  // Searched from the end because `raw` is the row's last member: an escaped quote followed by a
  // brace inside the value would stop a forward search too early.
  std::size_t end = line.rfind("\"}");
  return rawBytes(std::string_view(line).substr(start, end - start));
}

// Takes `end` as a terminator, not a separator: "a,b," gives a and b, with no empty piece after
// them. The text must therefore finish with `end`, which is why a caller splitting a row at commas
// adds one first.
std::vector<std::string> lines(const std::string& text, std::string_view end) {
  std::vector<std::string> result;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = text.find(end, at);
    result.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return result;
}

TEST(Exports, CsvHasAHeaderAndQuotesWhatNeedsIt) {
  // The last four keys are Enter, a comma, a quote and a blank. In the row they become <13>, a
  // quoted comma, a doubled quote inside quotes, and <32>.
  std::string odd =
      formRecord(formKeys("\"Bo, the elder\"", "say \"hi\"", "a\nb", "\r4", "\x82t\xe9", "", "x", "\r,\" "));
  std::string csv = Exports::csv({applicationOf(name1, odd, true), applicationOf(name2, "Zed\r\nAnn\r\n55")});
  std::vector<std::string> rows = lines(csv, "\r\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0],
            "id,handled,kind,time,address,port,host,pid,sequence,handle,name,phone,age,reference1,reference2,"
            "reference3,hacker,phreaker,pirate,anarchist,problem");
  EXPECT_EQ(
      rows[1],
      "20261225-140211-203.0.113.9-51234-door-1-4242-1,yes,collected,2026-12-25T14:02:11Z,203.0.113.9,51234,door-1,"
      "4242,1,\"Bo, the elder\",\"say \"\"hi\"\"\",a^Jb,<13>4,\xc3\xa9t\xce\x98,,x,<13>,\",\",\"\"\"\",<32>,");
  // Nine fields not read, then the problem.
  EXPECT_EQ(rows[2],
            "20261224-090000-2001:db8::7-4000-318-2,no,collected,2026-12-24T09:00:00Z,2001:db8::7,4000,,318,2,Zed,Ann" +
                std::string(10, ',') + "truncated: the file ends inside the phone");
}

TEST(Exports, JsonKeepsEveryByteOfEveryFile) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  // The s suffix keeps the zero bytes: a plain literal would be cut at the first one on its way
  // into a string_view. The last two files are no form records, so `raw` must hold for files with
  // a problem too.
  const std::vector<std::string> files = {
      formRecord(formKeys("a\nb", "\0\t"s, "\x82\xff", "\r\r", "\"x, y\"", "z", "", "\r\n\0\x1b"s)),
      formRecord(formKeys("Zed", "Ann", "555", "42", "r1", "r2", "r3", "YNYN")),
      every,
      "",
  };
  std::vector<Application> applications;
  for (const std::string& bytes : files) applications.push_back(applicationOf(name1, bytes));
  std::string json = Exports::json(applications);
  std::vector<std::string> rows = lines(json, "\n");
  ASSERT_EQ(rows.size(), files.size() + 2);
  EXPECT_EQ(rows.front(), "[");
  EXPECT_EQ(rows.back(), "]");
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rawOf(rows[i + 1]), files[i]);
    // Read as unsigned char, because with a signed char the UTF-8 bytes from 0x80 up would be
    // negative and count as below 0x20.
    for (unsigned char c : rows[i + 1]) EXPECT_FALSE(c < 0x20 || c == 0x7F) << "a raw control byte";
  }
}

TEST(Exports, JsonFieldsAreTextFromCodePage437) {
  std::string bytes = formRecord(formKeys("Ren\x82", "a\nb", "\"x, y\"", "\r\x1b", "r1", "r2", "r3", "Y\rN\xff"));
  std::string json = Exports::json({applicationOf(name1, bytes), applicationOf("notes", "Zed\r\n")});
  std::vector<std::string> rows = lines(json, "\n");
  ASSERT_EQ(rows.size(), 4u);
  // Size 100 is 23 bytes of answers, 22 of their line ends, 2 for the empty line and 53 for the
  // credit line with its own end. Byte 0xFF becomes a no-break space, C2 A0 in UTF-8.
  EXPECT_NE(
      rows[1].find("\"id\":\"20261225-140211-203.0.113.9-51234-door-1-4242-1\",\"file\":\"" + name1 +
                   "\",\"handled\":false,\"kind\":\"collected\",\"time\":\"2026-12-25T14:02:11Z\",\"address\":"
                   "\"203.0.113.9\",\"port\":\"51234\",\"host\":\"door-1\",\"pid\":\"4242\",\"sequence\":\"1\","
                   "\"handle\":\"Ren\xc3\xa9\",\"name\":\"a\\nb\",\"phone\":\"x, y\",\"age\":\"\\r\\u001b\","
                   "\"reference1\":\"r1\",\"reference2\":\"r2\",\"reference3\":\"r3\",\"hacker\":\"Y\",\"phreaker\":"
                   "\"\\r\",\"pirate\":\"N\",\"anarchist\":\"\xc2\xa0\",\"problem\":null,\"size\":100,\"truncated\":"
                   "false,\"raw\":"),
      std::string::npos)
      << rows[1];
  // Null marks what is not known, as opposed to an empty answer: the name "notes" gives no
  // address, and the file ends before the applicant's name.
  EXPECT_NE(rows[2].find("\"address\":null,\"port\":null,\"host\":null,\"pid\":null,\"sequence\":null,\"handle\":"
                         "\"Zed\",\"name\":null,"),
            std::string::npos)
      << rows[2];
  EXPECT_NE(rows[2].find("\"problem\":\"truncated: the file ends inside the name\""), std::string::npos) << rows[2];
  EXPECT_EQ(Exports::json({}), "[]\n");
}

TEST(Exports, ACsvCellNeverBeginsAFormula) {
  struct Case {
    std::string text;
    std::string cell;
  };
  // The apostrophe goes in before the quoting, so =1,2 becomes '=1,2 and then gets its quotes
  // around both. An equals sign further in, a leading apostrophe and an empty cell change nothing.
  const Case cases[] = {
      {"=SUM(1+2)", "'=SUM(1+2)"},
      {"+1 555 0199", "'+1 555 0199"},
      {"-5", "'-5"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"=1,2", "\"'=1,2\""},
      {"=\"a\"", "\"'=\"\"a\"\"\""},
      {"a=b", "a=b"},
      {"'quoted", "'quoted"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Exports::csvCell(c.text), c.cell) << c.text;
}

TEST(Exports, EveryColumnOfTheCsvIsNeutralised) {
  // A formula in each typed answer, a host and a stray file's name that
  // begin with '-' or '=': no cell of the export may begin with one.
  std::string typed = formRecord(formKeys("=SUM(1+2)", "+Ann", "-5", "42", "@r1", "=r2", "+r3", "YNYN"));
  // In "22--door" the first hyphen separates the port from the host and the second belongs to the
  // host, which is therefore -door.
  std::string csv = Exports::csv({applicationOf("20261225-140211-203.0.113.9-22--door-7-1.TXT", typed),
                                  applicationOf("=HYPERLINK(x).TXT", typed), applicationOf("@x", "-y\r\n")});
  for (const std::string& row : lines(csv, "\r\n")) {
    SCOPED_TRACE(row);
    // No cell here holds a comma or a quote, so a split at commas is the CSV's.
    for (const std::string& cell : lines(row + ",", ",")) {
      ASSERT_FALSE(!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string::npos)
          << "a cell that begins a formula: " << cell;
    }
  }
  // The loop above would also pass if cells had been dropped, so this finds the marked ones in
  // their places; 42 begins no formula and stays bare.
  EXPECT_NE(csv.find(",22,'-door,7,1,'=SUM(1+2),'+Ann,'-5,42,'@r1,'=r2,'+r3,"), std::string::npos) << csv;
}

TEST(Exports, ABomOnlyWhenAskedAndJsonKeepsFormulasAsTheyAre) {
  std::vector<Application> one = {
      applicationOf(name1, formRecord(formKeys("=SUM(1+2)", "Ann", "5", "42", "r1", "r2", "r3", "YNYN")))};
  EXPECT_TRUE(Exports::csv(one, true).starts_with("\xEF\xBB\xBFid,handled,"));
  EXPECT_TRUE(Exports::csv(one).starts_with("id,handled,"));
  EXPECT_NE(Exports::json(one).find("\"handle\":\"=SUM(1+2)\""), std::string::npos);
}

TEST(Exports, JsonSaysWhichFilesWereNotReadWhole) {
  Application big = applicationOf("big.TXT", std::string(512, 'x'));
  // Set after applicationOf, which marks any bytes as whole and takes their length as the size.
  big.bytesWhole = false;  // the beginning of a file too long to read
  big.size = 70000;
  Application folder = applicationOf("old stuff", "");
  folder.bytesWhole = false;
  folder.size = -1;
  std::vector<std::string> rows = lines(Exports::json({big, folder, applicationOf(name1, "")}), "\n");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[1].ends_with(",\"size\":70000,\"truncated\":true,\"raw\":null},")) << rows[1];
  // A size of -1 comes out as null, and `truncated` stays false: it is true for the file whose
  // size is known but whose bytes are partial.
  EXPECT_TRUE(rows[2].ends_with(",\"size\":null,\"truncated\":false,\"raw\":null},")) << rows[2];
  // An empty file that was read whole has an empty string as `raw`, not null. As the last row it
  // has no comma after its brace.
  EXPECT_TRUE(rows[3].ends_with(",\"size\":0,\"truncated\":false,\"raw\":\"\"}")) << rows[3];
}

}  // namespace
