#pragma once
// The navigation menus.

void MAIN();        // main menu
void PRINT_MENU();  // the three member listings
void MBR_MNU();     // the six member lists
