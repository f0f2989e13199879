#pragma once
// The lists, forms and lookups of the program: procedures without
// parameters, each in the file named beside it.
//
// A list called with G_ACTION 4 runs in lookup mode and leaves G_ACTION 0
// when the user picked a record. A form is called with G_ACTION 1 (add),
// 2 (change) or 3 (delete) and its file's record buffer prepared by the
// caller, and returns G_ACTION 0 when it wrote (form_engine/engine.h). A
// lookup leaves G_ACTION 0 and the number picked in its global.

// Lists (tables/lists/)
void S_NAME_TAB();   // senators_by_name.cpp: senators by name
void S_ST_TABLE();   // senators_by_state.cpp: senators by state
void R_NAM_TAB();    // representatives_by_name.cpp: representatives by name
void R_ST_TAB();     // representatives_by_state.cpp: representatives by state
void A_NAME_TAB();   // members_by_name.cpp: all members by name
void A_ST_TABLE();   // members_by_state.cpp: all members by state
void SEN_COM_TAB();  // committee_members.cpp: the members of one Senate committee
void H_COM_TAB();    // committee_members.cpp: ... of one House committee
void J_COM_TAB();    // committee_members.cpp: ... of one joint committee
void VIEW_COMMS();   // member_committees.cpp: the committees of one member
void COMMIT_TAB();   // committees_for_member.cpp: the committees a member can sit on (lookup mode only)
void COMMIT_TAB2();  // committees_by_chamber.cpp: the committees of the chamber in G_HSJ, all when blank
                     // (lookup mode only)
void LU_REP();       // members_to_pick.cpp: all members by name (lookup mode only; no update form)

// Forms (tables/forms/)
void UPD_MBRS_FRM();  // member_form.cpp: a member, from the six member lists
void COMMIT_FRM();    // committee_form.cpp: a committee, from the committee lists
void JOIN_FRM1();     // membership_from_committee.cpp: a member put on a Senate committee (SEN_COM_TAB)
void JOIN_FRM2();     // membership_from_committee.cpp: ... on a House committee (H_COM_TAB)
void JOIN_FRM_J();    // membership_from_committee.cpp: ... on a joint committee (J_COM_TAB)
void JOIN_COM();      // membership_from_member.cpp: a committee given to a member (VIEW_COMMS)

// Lookups (tables/lookups/)
void GET_MBRS();  // member_lookup.cpp: a member, through LU_REP, into G_MBR_NUMBER
void GET_COM();   // committee_lookup.cpp: a committee of the chamber in G_HSJ (all when blank), through
                  // COMMIT_TAB2, into G_COM_NUMBER
