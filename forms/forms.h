#pragma once
// The update forms. Each is called with G_ACTION 1 (add), 2 (change) or 3
// (delete) and its file's record buffer prepared by the caller, and returns
// G_ACTION 0 when it wrote (forms/engine.h).

void UPD_MBRS_FRM();  // a member: the six member browses

// One member's committees
void GET_MBRS();  // the member lookup: LU_REP, the number picked into G_MBR_NUMBER
void JOIN_COM();  // a membership from the member's side: VIEW_COMMS
