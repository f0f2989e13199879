#pragma once
// The browse tables of the program (procedures without parameters; G_ACTION
// 4 on entry asks for lookup mode).

void S_NAME_TAB();  // senators by name
void S_ST_TABLE();  // senators by state
void R_NAM_TAB();   // representatives by name
void R_ST_TAB();    // representatives by state
void A_NAME_TAB();  // all members by name
void A_ST_TABLE();  // all members by state

// The committee side.
void COMMIT_TAB2();  // the committees of the chamber in G_HSJ (all when blank)
void SEN_COM_TAB();  // the members of one Senate committee
void H_COM_TAB();    // ... of one House committee
void J_COM_TAB();    // ... of one joint committee

// One member's committees
void LU_REP();      // all members by name (lookup mode only; no update form)
void VIEW_COMMS();  // the committees of one member
void COMMIT_TAB();  // the committees a member can sit on (the member's chamber and joint)
