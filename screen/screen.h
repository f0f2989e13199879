#pragma once
// Screen and keyboard services, the whole of them: what a procedure of the
// program includes.
//
//   screen/items.h     screen descriptions: items, menu items, boxes, screens
//   screen/cycle.h     windows and the accept cycle
//   screen/output.h    text output, colours, the cursor
//   screen/services.h  keys, the clock, the stop box, program control, help,
//                      the printer

#include "screen/cycle.h"
#include "screen/items.h"
#include "screen/output.h"
#include "screen/services.h"
