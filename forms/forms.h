#pragma once
// The update forms and the lookups.

void UPD_MBRS_FRM();  // add, change or delete a member (G_ACTION 1, 2, 3)
