#pragma once
// The navigation menus.

void MAIN();        // main menu
void PRINT_MENU();  // the three member listings
void MBR_MNU();     // the six member lists
void COMM_TYPE();   // the committee views and one member's committees
void A_COM_TAB();   // a committee of any chamber, shown in its chamber's view
