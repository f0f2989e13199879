#pragma once
// The report writer: bands of fixed text with fields placed into them, and
// report definitions that break the bands into pages under a page header and
// a page footer. The three member listings are its users.
//
// A band's template is the band's literal bytes: text, blanks and the CR, LF
// and FF characters that move the print head. It is written in one piece,
// with its fields filled in, by one call to the printer. Templates are built
// from pieces laid out by column (columns count from 1 after the last CR):
//
//   band(1, {
//     field ( 1, 25, member_name),   // text source, cut or blank-filled to 25
//     at    (37, "PAGE"),            // literal text; blanks fill the gap
//     number(42,  3, &G_PAGE),       // right-aligned, blanks for leading zeros
//     raw   ("\r\n\r"),              // bytes as they are
//   })

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace reports {

// Where a text field takes its value from, read each time the band prints.
using TextSource = std::span<const char> (*)();

// One field of a band: `width` bytes of the template from `pos` (0-based).
struct Field {
  std::size_t pos = 0;
  std::size_t width = 0;
  TextSource text = nullptr;             // a text source, or
  const std::int16_t* number = nullptr;  // a number written in `width` digit places
};

struct Band {
  std::string bytes;          // the template
  int lines = 0;              // lines the band advances the paper (page accounting only)
  std::vector<Field> fields;  // in template order
};

// A piece of a band template.
struct Piece {
  enum class Kind { At, Raw, Field, Number } kind = Kind::Raw;
  int col = 0;
  std::string_view text;
  std::size_t repeat = 1;  // At: the text this many times over
  int width = 0;
  TextSource source = nullptr;
  const std::int16_t* number = nullptr;
};

Piece at(int col, std::string_view text, std::size_t repeat = 1);
Piece raw(std::string_view bytes);
Piece field(int col, int width, TextSource source);
Piece number(int col, int digits, const std::int16_t* source);

// Lays the pieces out into a template. A piece placed left of the current
// column is a fault in the table and stops the program at start-up.
Band band(int lines, std::initializer_list<Piece> pieces);

// A report definition.
struct ReportDef {
  int body_length = 0;           // body lines a page holds; 0: no page breaks
  const Band* header = nullptr;  // page header, optional
  const Band* footer = nullptr;  // page footer, optional
  std::int16_t* page = nullptr;  // page number variable, optional
  std::int16_t* line = nullptr;  // line number variable, optional
};

// Appends the band's bytes with its fields filled in from their sources.
void render(const Band& band, std::string& out);

// A report being printed: its definition and its run-time state. Every band
// goes to the printer in one write; a write that fails loses that band only
// (the printer service has already put the failure to the user).
class Report {
 public:
  explicit Report(const ReportDef& def) : def_(def) {}

  // Resets the counters (line 1, page 0) and prints the page header.
  void open();
  // Prints a body band, opening the report first and breaking the page when
  // the band does not fit in what is left of the body.
  void print(const Band& band);
  // Prints the page footer (the page filled out to its full length first)
  // and marks the report closed.
  void close();

  bool is_open() const { return open_; }
  int body_lines() const { return body_; }

 private:
  void page_header();
  void page_footer();
  void write();
  void count(int lines);

  const ReportDef& def_;
  bool open_ = false;
  int body_ = 0;     // body lines printed on the current page
  std::string buf_;  // the band being written; one buffer for the whole run
};

}  // namespace reports
