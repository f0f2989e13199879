#pragma once
// The standard printer (screen::printer_write in screen/services.h); the
// spooler and the file appends themselves are spooler/spooler.h.
//
// When LAWDESK_PRINTER names a file or a device node, every write is
// appended to it at once. Otherwise the bytes go to the system spooler,
// `lp -o raw` (which honours PRINTER), run without a shell; a job is sent
// each time a write ends a page (its last byte other than CR is a form
// feed), so that a listing becomes one job per page rather than one per
// line. What is left over when the program ends is sent then.
//
// A spooler is given 15 seconds to take a job and end; one that does not is
// stopped (with whatever it started) and the write fails as below. A target
// that is neither a regular file nor a character device (a FIFO, a socket)
// is refused without waiting for it.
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

// How long a spooler is given, for tests; 0 puts back the usual 15 seconds.
void set_spooler_wait(int milliseconds);

}  // namespace screen
