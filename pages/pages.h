#pragma once
// The about page and the chain of message pages.

void ABOUT();
void GOD_FORM();
void STEP_1();
void STEP_2();
void STEP_3();
void STEP_4();
void HOW_TO();
void PRAY();
