#pragma once
// The about page and the chain of message pages.

#include "screen/screen.h"

void ABOUT();
void GOD_FORM();
void STEP_1();
void STEP_2();
void STEP_3();
void STEP_4();
void HOW_TO();
void PRAY();

namespace pages {
// The procedure that Enter on the last page of the chain restarts (the main
// menu, which names itself here).
void set_restart(screen::Procedure target);
}  // namespace pages
