#pragma once
// The update forms. Each is called with G_ACTION 1 (add), 2 (change) or 3
// (delete) and its file's record buffer prepared by the caller, and returns
// G_ACTION 0 when it wrote (forms/engine.h).

void UPD_MBRS_FRM();  // a member: the six member browses

// The committee side.
void COMMIT_FRM();  // a committee: the committee lists
void JOIN_FRM1();   // a membership of a Senate committee: SEN_COM_TAB
void JOIN_FRM2();   // ... of a House committee: H_COM_TAB
void JOIN_FRM_J();  // ... of a joint committee: J_COM_TAB

// The lookups: a pick leaves G_ACTION 0 and the number in the global.
void GET_COM();  // a committee of the chamber in G_HSJ (all when blank) into G_COM_NUMBER

// One member's committees
void GET_MBRS();  // the member lookup: LU_REP, the number picked into G_MBR_NUMBER
void JOIN_COM();  // a membership from the member's side: VIEW_COMMS
