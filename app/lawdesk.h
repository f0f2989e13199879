#pragma once
// The program's entry procedure and the opening of the three data files.

namespace store {
class File;
}

void LAWDESK();                     // prepare the screen, open the files, run the main menu
void G_OPENFILES();                 // open MBR, COM and JOI in this order
void G_OPENFILES2(store::File& f);  // returns when f is usable

namespace app {
// True once LAWDESK has opened all three files in this run; false when a
// start-up stop box ended the program.
bool files_opened();
}  // namespace app
