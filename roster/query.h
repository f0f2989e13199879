#pragma once
// The directory from the shell: the members and committees whose names hold
// some words (--find), one record with its seats (--show), and the members as
// vCards (--export-vcard). They read the files as the export does, holding
// the folder's lock, and write nothing to them.

#include <iosfwd>
#include <string>
#include <vector>

namespace roster {

enum class Format { Text, Csv, Json, Tsv };

struct Query {
  std::vector<std::string> words{};  // UTF-8; a name must hold every one
  bool members = true;               // --members, --committees: only those
  bool committees = true;
  std::string chamber{};  // "S", "H", "J" or "" for every chamber
  std::string state{};    // two letters or "" (members only)
  Format format = Format::Text;
  bool aligned = false;  // text in columns (standard output is a terminal)
};

// Prints the members and committees the query selects, one line each (a
// member: name, chamber, party, state, district, phone; a committee: chamber
// and name). 0 when something matched, 1 when nothing did or the files
// cannot be read.
int find(const Query& query, std::ostream& out, std::ostream& err);

// Prints one member with every field and its committees, or one committee
// with every field and its members in name order. A number picks by number;
// a name picks the record of that name, or the one record whose name holds
// every word of it. Several records are listed as find lists them, status 1.
int show(const std::string& name_or_number, const Query& query, std::ostream& out, std::ostream& err);

// Writes the members the query selects to file as vCard 4.0 (RFC 6350).
int export_vcard(const std::string& file, const Query& query, std::ostream& out, std::ostream& err);

// One vCard for the member, lines folded at 75 octets, CRLF line ends.
struct Member {
  int number = 0;
  std::string name{}, party{}, state{}, district{}, chamber{}, phone{}, fax{}, address{}, email{};  // UTF-8
};
std::string vcard(const Member& m);

}  // namespace roster
