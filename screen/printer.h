#pragma once
// The standard printer (screen::printer_write in screen/screen.h).
//
// When LAWDESK_PRINTER names a file or a device node, every write is
// appended to it at once. Otherwise the bytes go to the system spooler,
// `lp -o raw` (which honours PRINTER), run without a shell; a job is sent
// each time a write ends a page (its last byte other than CR is a form
// feed), so that a listing becomes one job per page rather than one per
// line. What is left over when the program ends is sent then.
//
// A failing write raises the device-error prompt: Retry, Abort (ends the
// program), Fail (the write returns false) or Ignore (returns true, the
// bytes are dropped). Retry on a file goes on from the first byte not
// written, so nothing is written twice.

#include <string>
#include <string_view>

namespace screen {

// Sends what the spooler holds back (an unfinished page), without a prompt.
// True when nothing was waiting or the job was taken.
bool printer_flush();

}  // namespace screen
