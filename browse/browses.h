#pragma once
// The browse tables of the program (procedures without parameters; G_ACTION
// 4 on entry asks for lookup mode).

void S_NAME_TAB();  // senators by name
void S_ST_TABLE();  // senators by state
void R_NAM_TAB();   // representatives by name
void R_ST_TAB();    // representatives by state
void A_NAME_TAB();  // all members by name
void A_ST_TABLE();  // all members by state
