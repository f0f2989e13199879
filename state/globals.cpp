/*
 * Defines the shared variables; numbers start at 0, texts as blanks.
 */
#include "state/globals.h"

std::int16_t G_ACTION = 0;
state::Text<30> G_MESSAGE;
std::int16_t G_PAGE = 0;
std::int16_t G_LINE = 0;
std::int32_t G_MBR_NUMBER = 0;
std::int32_t G_COM_NUMBER = 0;
state::Text<1> G_HSJ;
std::uint8_t G_COM_CHOSEN = 0;
