#pragma once
// The member listings, printed on the standard printer.

void PRINT_SENS();  // senators
void PRINT_REPS();  // representatives
void PRINT_ALL();   // every member
