#pragma once
// The program-wide variables through which procedures hand values to one
// another: the program's state, kept apart from the record store, which
// knows nothing of them. All start as 0 or blanks.

#include <cstdint>

#include "state/text.h"

// The requests G_ACTION carries to the procedure called. An update form sets
// kNone once it has written; a list called with kSelect sets kNone when the
// user picked a record. Any other value after the call: left without either.
namespace action {
enum Code : std::int16_t {
  kNone = 0,
  kAdd = 1,
  kChange = 2,
  kDelete = 3,
  kSelect = 4,  // a list in lookup mode: the record picked is left in the buffer
};
}  // namespace action

extern std::int16_t G_ACTION;      // an action::Code: 0 none, 1 add, 2 change, 3 delete, 4 select
extern state::Text<30> G_MESSAGE;  // the update forms' message line
extern std::int16_t G_PAGE;        // page number of the report being printed
extern std::int16_t G_LINE;        // line number on the current report page
extern std::int32_t G_MBR_NUMBER;  // DECIMAL(5,0): member picked by the member lookup
extern std::int32_t G_COM_NUMBER;  // DECIMAL(3,0): committee picked by the committee lookup
extern state::Text<1> G_HSJ;       // chamber selector: "S", "H", "J" or blank
extern std::uint8_t G_COM_CHOSEN;  // 1 while the committee selector has a view open
