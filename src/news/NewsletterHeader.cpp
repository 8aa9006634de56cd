// Reads a newsletter's header fields.
#include "news/NewsletterHeader.h"

#include "files/FileTable.h"
#include "files/NumberSyntax.h"

NewsletterHeader NewsletterHeader::read(FileTable& files, int number) {
  NewsletterHeader header;
  header.author = files.readField(number);
  header.title = files.readField(number);
  header.extraText = files.readField(number);
  header.pageCount = toSingle(files.readNumber(number));
  return header;
}
