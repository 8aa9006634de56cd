// Reads a newsletter's header fields.
#include "news/NewsletterHeader.h"

#include "files/FileTable.h"
#include "files/NumberSyntax.h"

// Reads the fields in file order, noting the position before each and once after the last, so
// field i spans offsets[i] to offsets[i + 1]; reordering the calls would mismatch fields and
// offsets.
NewsletterHeader NewsletterHeader::read(FileTable& files, int number) {
  NewsletterHeader header;
  header.offsets[0] = files.position(number);
  header.author = files.readField(number);
  header.offsets[1] = files.position(number);
  header.title = files.readField(number);
  header.offsets[2] = files.position(number);
  header.extraText = files.readField(number);
  header.offsets[3] = files.position(number);
  header.pageCount = toSingle(files.readNumber(number));
  header.offsets[4] = files.position(number);
  return header;
}
