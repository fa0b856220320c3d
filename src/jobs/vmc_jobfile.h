// The job file: the storage and its jobs as an XML document, written and read from the property tables.
#pragma once

#include "vmc_jobs.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vmc {

// A job file that could not be read completely or not be written; the message says what and where.
class EJobFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The document text exactly as the job file holds it.
std::string WriteJobDocument(const TJobStorage& storage);

// Reads a document into the storage. A value error stops reading there and throws EJobFileError, keeping
// what was read before it. A document that is not well-formed is read up to its fault; the return value then
// describes the fault (empty when the document was complete). The items of the job list are parsed one at a
// time, so that only one item's document tree is held; a document that is broken, or that the cut into items
// is not sure about, is read again whole, in the text's own buffer, which it uses up.
std::string ReadJobDocument(TJobStorage& storage, std::string text);

// The same for the job file at path, read in windows: the file is held whole only when it is read whole.
// Throws std::system_error when the file cannot be read.
std::string ReadJobFile(TJobStorage& storage, const std::string& path);

// The pugixml parse options of ReadJobDocument. Blank pieces are kept too: in "a<!--c--> " the blank after
// the comment is part of the value.
extern const unsigned JobDocumentParseOptions;

// Writes a document as the job file at path: atomically, with the previous file kept as the backup
// "<name>.bak". It touches only files, so it may run on any thread. Throws EJobFileError with the text the
// user sees.
void SaveJobDocument(const std::string& path, std::string_view document);

// Every problem of a document, each with the element it lies in; empty when the document reads completely.
// Unlike ReadJobDocument it goes on after a value error, so one look shows all of them.
std::vector<std::string> CheckJobDocument(std::string_view text);

// Text of a date-time value as the job file writes it ("08:00:00.000", "2007-03-05",
// "2007-03-05T17:00:02.125").
std::string DateTimeToFileText(TDateTime value);

} // namespace vmc
