#include "reports/report_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "screen/screen.h"

namespace reports {

Piece at(int col, std::string_view text, std::size_t repeat) {
  Piece p;
  p.kind = Piece::Kind::At;
  p.col = col;
  p.text = text;
  p.repeat = repeat;
  return p;
}

Piece raw(std::string_view bytes) {
  Piece p;
  p.kind = Piece::Kind::Raw;
  p.text = bytes;
  return p;
}

Piece field(int col, int width, TextSource source) {
  Piece p;
  p.kind = Piece::Kind::Field;
  p.col = col;
  p.width = width;
  p.source = source;
  return p;
}

Piece number(int col, int digits, const std::int16_t* source) {
  Piece p;
  p.kind = Piece::Kind::Number;
  p.col = col;
  p.width = digits;
  p.number = source;
  return p;
}

namespace {

// The column the next byte of `bytes` would print in: 1 after the last CR.
int column_after(const std::string& bytes) {
  const auto cr = bytes.rfind('\r');
  const std::size_t start = cr == std::string::npos ? 0 : cr + 1;
  return static_cast<int>(bytes.size() - start) + 1;
}

void move_to(std::string& bytes, int col) {
  const int now = column_after(bytes);
  if (col < now) {
    std::fprintf(stderr, "report band: column %d is left of column %d\n", col, now);
    std::abort();
  }
  bytes.append(static_cast<std::size_t>(col - now), ' ');
}

bool is_control(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

}  // namespace

Band band(int lines, std::initializer_list<Piece> pieces) {
  Band b;
  b.lines = lines;
  for (const Piece& p : pieces) {
    switch (p.kind) {
      case Piece::Kind::Raw:
        b.bytes += p.text;
        break;
      case Piece::Kind::At:
        move_to(b.bytes, p.col);
        for (std::size_t i = 0; i < p.repeat; ++i) b.bytes += p.text;
        break;
      case Piece::Kind::Field:
      case Piece::Kind::Number:
        move_to(b.bytes, p.col);
        b.fields.push_back({.pos = b.bytes.size(),
                            .width = static_cast<std::size_t>(p.width),
                            .text = p.source,
                            .number = p.number});
        b.bytes.append(static_cast<std::size_t>(p.width), ' ');
        break;
    }
  }
  return b;
}

void render(const Band& band, std::string& out) {
  std::size_t pos = 0;
  for (const Field& f : band.fields) {
    out.append(band.bytes, pos, f.pos - pos);
    if (f.text != nullptr) {
      // Text: left-aligned, cut at the width or filled with blanks. A
      // control byte in a record (a form feed, an escape) would move the
      // print head or talk to the printer: it prints as a blank.
      const std::span<const char> value = f.text();
      const std::size_t n = std::min(value.size(), f.width);
      for (std::size_t i = 0; i < n; ++i) out.push_back(is_control(value[i]) ? ' ' : value[i]);
      out.append(f.width - n, ' ');
    } else if (f.number != nullptr) {
      // Number: right-aligned in its digit places, blanks for leading zeros.
      // A number with more digits than places is written whole, so that a
      // page number is never printed wrong; the line grows to the right.
      char digits[8];
      const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *f.number);
      const auto n = static_cast<std::size_t>(end - digits);
      if (n < f.width) out.append(f.width - n, ' ');
      out.append(digits, n);
    } else {
      out.append(f.width, ' ');
    }
    pos = f.pos + f.width;
  }
  out.append(band.bytes, pos, std::string::npos);
}

void Report::open() {
  open_ = true;
  body_ = 0;
  if (def_.line != nullptr) *def_.line = 1;
  if (def_.page != nullptr) *def_.page = 0;
  page_header();
}

void Report::print(const Band& band) {
  if (!open_) open();
  if (def_.body_length != 0 && body_ + band.lines > def_.body_length) {
    page_footer();
    page_header();
  }
  buf_.clear();
  render(band, buf_);
  write();
  count(band.lines);
  body_ += band.lines;
}

void Report::close() {
  page_footer();
  open_ = false;
}

void Report::page_header() {
  if (def_.page != nullptr) *def_.page = static_cast<std::int16_t>(*def_.page + 1);
  if (def_.line != nullptr) *def_.line = 1;
  int lines = 0;
  if (def_.header != nullptr) {
    buf_.clear();
    render(*def_.header, buf_);
    write();
    lines = def_.header->lines;
  }
  if (def_.line != nullptr) *def_.line = static_cast<std::int16_t>(lines + 1);
  body_ = 0;
}

// The footer stands at the same place on every page: the page is first
// filled out with line feeds to its body length. A report without a footer
// prints nothing here.
void Report::page_footer() {
  if (def_.footer == nullptr) return;
  const int fill = def_.body_length != 0 ? std::max(0, def_.body_length - body_) : 0;
  buf_.clear();
  buf_ += '\r';
  buf_.append(static_cast<std::size_t>(fill), '\n');
  render(*def_.footer, buf_);
  write();
  count(fill + def_.footer->lines);
  body_ += fill + def_.footer->lines;
}

void Report::write() { screen::printer_write(buf_); }

void Report::count(int lines) {
  if (def_.line != nullptr) *def_.line = static_cast<std::int16_t>(*def_.line + lines);
}

}  // namespace reports
