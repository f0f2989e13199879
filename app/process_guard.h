#pragma once
// What the program does first, so that the owner identifier and the pages it
// deciphers stay inside it: no core dump is ever written (a crash would put
// them in a file in the clear), no other process of the user may attach to
// it or read its memory, and the identifier is taken out of the environment
// into locked memory.

namespace app {

void guard_process();

// The value of LAWDESK_OWNER: the one guard_process() took, or (when it was
// not called, as in the tests) the environment's; nullptr when it is not set.
const char* owner_setting();

}  // namespace app
