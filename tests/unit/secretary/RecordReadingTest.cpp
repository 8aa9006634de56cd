// Reading application files by the record's layout: a corpus written by the
// real form with every odd byte it can write, and files that are not records.
#include "secretary/RecordReading.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "FormRecord.h"
#include "secretary/RecordFields.h"

using namespace std::string_literals;

namespace {

using Fields = std::array<std::string, 11>;

// Checks how the bytes of a file become eleven answers, a count of fields read and, where
// something is wrong, a problem. Good records come from the real form, run on scripted keys, and
// the reading must return the answers as the form kept them. Broken files are made by cutting,
// extending or changing `sample`, or written by hand, and must name the first fault. fieldsOf puts
// a record's answers in one array, so that a single comparison covers them all, and `written`
// turns them back into bytes.
Fields fieldsOf(const ApplicationRecord& record) {
  Fields fields;
  // The member pointers in recordFields set the order, so expected arrays are written as handle,
  // name, phone, age, three references and four keys.
  for (std::size_t i = 0; i < recordFields.size(); ++i) fields[i] = record.*recordFields[i].member;
  return fields;
}

struct FormCase {
  const char* what;
  std::string keys;  ///< what is typed at the form
  Fields fields;     ///< what the record must hold
};

// The longest typed answer the form keeps; one of the cases types four characters more and expects
// them to be dropped.
const std::string full255(255, 'x');

// In some cases the kept fields differ from the typed ones. A comma ends an answer, so "Smith,
// John" leaves Smith, unless the answer opens with a quote, as in "Bo, the elder". An opening
// quote is dropped even if it is never closed, and a pair with nothing inside leaves an empty
// answer. Quotes further in, as in x"y", stay.
std::vector<FormCase> formCases() {
  return {
      {"plain answers",
       formKeys("Zed", "Ann Lee", "555-0199", "42", "Bo", "Cy", "Di", "YNyn"),
       {"Zed", "Ann Lee", "555-0199", "42", "Bo", "Cy", "Di", "Y", "N", "y", "n"}},
      {"empty typed answers",
       formKeys("", "", "", "25", "", "", "", "YNYN"),
       {"", "", "", "25", "", "", "", "Y", "N", "Y", "N"}},
      {"Enter as every key",
       formKeys("a", "b", "c", "\r\r", "d", "e", "f", "\r\r\r\r"),
       {"a", "b", "c", "\r\r", "d", "e", "f", "\r", "\r", "\r", "\r"}},
      {"Ctrl-J and Enter mixed among the keys",
       formKeys("a", "b", "c", "\n\r", "d", "e", "f", "\r\n\n\r"),
       {"a", "b", "c", "\n\r", "d", "e", "f", "\r", "\n", "\n", "\r"}},
      {"keys without a character, Escape, Backspace, DEL",
       formKeys("a", "b", "c", "\b\x7f", "d", "e", "f", "\x1b\0\b\x7f"s),
       {"a", "b", "c", "\b\x7f", "d", "e", "f", "\x1b", "\0"s, "\b", "\x7f"}},
      {"keys that are commas, quotes, blanks and 0xFF",
       formKeys("a", "b", "c", " ,", "d", "e", "f", ",\" \xff"),
       {"a", "b", "c", " ,", "d", "e", "f", ",", "\"", " ", "\xff"}},
      {"Ctrl-J, tab and byte 0 inside typed text",
       formKeys("a\nb", "c\td", "e\0f"s, "11", "g\n", "h\t", "\0"s, "YYYY"),
       {"a\nb", "c\td", "e\0f"s, "11", "g\n", "h\t", "\0"s, "Y", "Y", "Y", "Y"}},
      {"commas and quotes as the form keeps them",
       formKeys("\"Bo, the elder\"", "Smith, John", "ab\"cd", "30", "\"open", "x\"y\"", "\"\"", "NNNN"),
       {"Bo, the elder", "Smith", "ab\"cd", "30", "open", "x\"y\"", "", "N", "N", "N", "N"}},
      {"code page 437 letters and control keys typed",
       formKeys("Ren\x82", "\x8e\x99\x9a", "\x03\x07\x0c\x1a", "\x82\xff", "\xb0\xdb", "\xe0\xe1", "\xff",
                "\x80\x81\x82\x83"),
       {"Ren\x82", "\x8e\x99\x9a", "\x03\x07\x0c\x1a", "\x82\xff", "\xb0\xdb", "\xe0\xe1", "\xff", "\x80", "\x81",
        "\x82", "\x83"}},
      {"the longest typed answers",
       formKeys(full255, full255, full255, "99", full255, full255, full255 + "more", "YYYY"),
       {full255, full255, full255, "99", full255, full255, full255, "Y", "Y", "Y", "Y"}},
  };
}

TEST(RecordReading, ReadsEveryRecordTheFormWrites) {
  for (const FormCase& c : formCases()) {
    SCOPED_TRACE(c.what);
    std::string bytes = formRecord(c.keys);
    RecordReading reading = RecordReading::read(bytes);
    EXPECT_TRUE(reading.complete()) << reading.problem;
    EXPECT_EQ(reading.fieldsRead, 11);
    EXPECT_EQ(fieldsOf(reading.record), c.fields);
    EXPECT_LE(bytes.size(), RecordReading::largestRecord);
  }
}

// Every byte as every key answer and inside every typed answer: each one
// that the line editor keeps (all but Enter, Backspace and Escape, which
// edit) comes back exactly, the comma ending a typed field as the form does.
TEST(RecordReading, EveryByteTheFormCanWriteComesBack) {
  for (int b = 0; b < 256; ++b) {
    std::string k(1, static_cast<char>(b));
    SCOPED_TRACE("byte " + std::to_string(b));
    // The age and the kept keys may be any byte, even CR or LF, so they can be read only by
    // position: a fixed number of keys, then CR LF. With Enter as the key, the age line is CR CR
    // CR LF.
    RecordReading keys = RecordReading::read(formRecord(formKeys("h", "n", "p", k + k, "1", "2", "3", k + k + k + k)));
    EXPECT_TRUE(keys.complete()) << keys.problem;
    EXPECT_EQ(fieldsOf(keys.record), (Fields{"h", "n", "p", k + k, "1", "2", "3", k, k, k, k}));
    if (b == 8 || b == 13 || b == 27) continue;
    // The letter after the byte shows that the rest of the answer is not lost, and the one before
    // it keeps a quote from opening the answer, so it stays as typed.
    std::string typed = "a" + k + "z";
    std::string kept = b == ',' ? "a" : typed;
    RecordReading text =
        RecordReading::read(formRecord(formKeys(typed, typed, typed, "42", typed, typed, typed, "YNYN")));
    EXPECT_TRUE(text.complete()) << text.problem;
    EXPECT_EQ(fieldsOf(text.record), (Fields{kept, kept, kept, "42", kept, kept, kept, "Y", "N", "Y", "N"}));
  }
}

TEST(RecordReading, LargestRecordIsTheLongestTheFormWrites) {
  // All six typed answers at 255 bytes, the age and the keys make 1536 bytes, with 22 for their
  // line ends and 2 for the empty line before the credit line. The test demands equality, so the
  // constant can be neither too small nor needlessly large.
  std::string bytes = formRecord(formKeys(full255, full255, full255, "99", full255, full255, full255, "YYYY"));
  EXPECT_EQ(bytes.size(), RecordReading::largestRecord);
}

/// A record of the form, for the broken files to be made from.
const std::string& sample() {
  // Made once, on first use. The age and two of the keys hold a CR or LF right before their line
  // ends, the places where a search for line ends would go wrong.
  static const std::string bytes = formRecord(formKeys("Zed", "Ann", "555", "4\r", "r1", "r2", "r3", "Y\rN\n"));
  return bytes;
}

TEST(RecordReading, EveryCutOfARecordIsTruncatedAfterTheFieldsItHolds) {
  const std::string& whole = sample();
  ASSERT_TRUE(RecordReading::read(whole).complete());
  // The offsets at which each field's line end is complete.
  std::vector<std::size_t> fieldEnds;
  std::size_t at = 0;
  for (std::string_view field : {"Zed", "Ann", "555", "4\r", "r1", "r2", "r3", "Y", "\r", "N", "\n"}) {
    // Adds the field and its CR LF: Zed ends at 5, Ann at 10, 555 at 15 and the two age keys at
    // 19.
    at += field.size() + 2;
    fieldEnds.push_back(at);
  }
  // Starts at 1, because an empty file has a problem text of its own, and stops short of the whole
  // record, which is complete.
  for (std::size_t length = 1; length < whole.size(); ++length) {
    SCOPED_TRACE("cut at " + std::to_string(length));
    RecordReading reading = RecordReading::read(std::string_view(whole).substr(0, length));
    EXPECT_FALSE(reading.complete());
    EXPECT_TRUE(reading.problem.starts_with("truncated: the file ends ")) << reading.problem;
    int whole_fields = 0;
    // A field counts once its LF is inside the cut: at 9 only Zed is whole, at 10 Ann is too. Cuts
    // in the empty line or the credit line have all eleven fields and are still truncated.
    for (std::size_t end : fieldEnds) whole_fields += end <= length ? 1 : 0;
    EXPECT_EQ(reading.fieldsRead, whole_fields);
  }
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // Moves on past the inserted text, so a replacement that contains `from` is not replaced again.
  // `from` must not be empty.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// In this order byte 13 is followed by 14, so the first CR has no LF after it, and that is the
// problem expected of the whole.
std::string everyByte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST(RecordReading, FilesThatAreNotRecordsSayWhy) {
  const std::string credit = std::string(ApplicationRecord::creditLine) + "\r\n";
  // The last four keys, the empty line and the credit line, all correct, so the hand-made cases
  // that end with it have their fault earlier.
  const std::string keysAndEnd = "Y\r\nN\r\nY\r\nN\r\n\r\n" + credit;
  struct Case {
    const char* what;
    std::string bytes;
    std::string problem;
    int fieldsRead;
  };
  // The count of fields shows where the reading stopped: 3 for a bad age, 7 for a bad Hacker key,
  // 11 for faults after the last key. The rewrite with LF ends still holds CR LF in places, where
  // a kept Enter now stands before the bare LF, and must be recognised all the same.
  const Case cases[] = {
      {"empty", "", "empty: the form was left before its end", 0},
      {"an editor's rewrite with LF ends", replaced(sample(), "\r\n", "\n"),
       "its lines end in LF alone, not CR LF: not as the form writes them (rewritten by an editor?)", 0},
      {"bytes after the credit line", sample() + "extra\r\n", "too long: 7 bytes after the record's end", 11},
      {"a record twice", sample() + sample(),
       "too long: " + std::to_string(sample().size()) + " bytes after the record's end", 11},
      {"a typed answer of 256 bytes", std::string(256, 'h') + "\r\n" + sample(),
       "the handle is 256 bytes long, more than the 255 the form takes", 0},
      {"no line end for more than 255 bytes", std::string(300, 'h'),
       "the handle runs on for 300 bytes without a line end, more than the 255 the form takes", 0},
      {"a CR alone in a typed answer", "ab\rcd\r\n" + sample(), "a CR without an LF after the handle", 0},
      {"an age of three keys", "a\r\nb\r\nc\r\n425\r\nd\r\ne\r\nf\r\n" + keysAndEnd,
       "the age is not two keys followed by CR LF", 3},
      {"an age of one key", "a\r\nb\r\nc\r\n4\r\nd\r\ne\r\nf\r\n" + keysAndEnd,
       "the age is not two keys followed by CR LF", 3},
      {"a key of two bytes", "a\r\nb\r\nc\r\n42\r\nd\r\ne\r\nf\r\nYes\r\nN\r\nY\r\nN\r\n\r\n" + credit,
       "the Hacker key is not one key followed by CR LF", 7},
      {"no empty line before the credit line", "a\r\nb\r\nc\r\n42\r\nd\r\ne\r\nf\r\nY\r\nN\r\nY\r\nN\r\n" + credit,
       "the line after the Anarchist key is not empty", 11},
      {"another credit line", "a\r\nb\r\nc\r\n42\r\nd\r\ne\r\nf\r\nY\r\nN\r\nY\r\nN\r\n\r\nSomebody else's form\r\n",
       "the last line is not the form's credit line", 11},
      {"every byte once", everyByte(), "a CR without an LF after the handle", 0},
      {"a key pressed as Enter, made into a line of its own by an editor", replaced(sample(), "\r\r\n", "\r\n\r\n"),
       "the age is not two keys followed by CR LF", 3},
      // A handle typed as x and Ctrl-J, cut before its CR: the layout's
      // reading stands, one LF alone is no editor's line.
      {"a handle of x and Ctrl-J, cut", "x\n", "truncated: the file ends inside the handle", 0},
      {"a handle with Ctrl-J, cut after the name", "x\ny\r\nAnn\r\n", "truncated: the file ends inside the phone", 2},
      {"two lines an editor wrote", "x\ny\n",
       "its lines end in LF alone, not CR LF: not as the form writes them (rewritten by an editor?)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordReading reading = RecordReading::read(c.bytes);
    EXPECT_FALSE(reading.complete());
    EXPECT_EQ(reading.problem, c.problem);
    EXPECT_EQ(reading.fieldsRead, c.fieldsRead);
  }
}

/// The bytes the form would write for `record`.
std::string written(const ApplicationRecord& record) {
  std::string bytes;
  for (const std::string& field : fieldsOf(record)) bytes += field + "\r\n";
  return bytes + "\r\n" + std::string(ApplicationRecord::creditLine) + "\r\n";
}

// Any one byte of a record changed to a byte that matters to the layout:
// either the reading says what is wrong, or it is whole and the form would
// have written exactly these bytes for it. It never takes a wrong record.
TEST(RecordReading, AChangedByteIsAProblemOrReadExactly) {
  const std::string& original = sample();
  int whole = 0, broken = 0;
  for (std::size_t at = 0; at < original.size(); ++at) {
    // Where the byte already is `b` the record is unchanged, so some readings are sure to be
    // whole.
    for (char b : {'\r', '\n', '\0', 'x'}) {
      std::string changed = original;
      changed[at] = b;
      RecordReading reading = RecordReading::read(changed);
      if (reading.complete()) {
        ++whole;
        // Writing the answers out again must give the very same bytes, so a reading that shifted
        // or lost one is caught. The byte is printed as a number, as it may be a control
        // character.
        EXPECT_EQ(written(reading.record), changed) << "byte " << at << " made " << int(b);
      } else {
        ++broken;
        EXPECT_LE(reading.fieldsRead, 11);
      }
    }
  }
  // Both outcomes must occur, or one of the branches above would have tested nothing.
  EXPECT_GT(whole, 0);
  EXPECT_GT(broken, 0);
}

TEST(RecordReading, FieldsBeforeAFaultAreKept) {
  RecordReading reading = RecordReading::read("Zed\r\nAnn\r\n55");
  EXPECT_EQ(reading.problem, "truncated: the file ends inside the phone");
  EXPECT_EQ(reading.record.handle, "Zed");
  EXPECT_EQ(reading.record.name, "Ann");
  // The 55 at the end has no line end, so it is left out of the record and not offered as a
  // shorter phone number.
  EXPECT_EQ(reading.record.phone, "");
}

}  // namespace
