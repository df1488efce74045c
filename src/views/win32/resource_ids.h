#pragma once
// Resources of zelta.exe; included by the resource script as well, so plain defines.

#define IDI_ZELTA 1
#define IDB_GLYPHS_1X 101
#define IDB_GLYPHS_2X 102
#define IDB_SPLASH 103
#define IDB_LOGO 104
#define IDB_CARD 105
#define IDB_SPLASH_2X 106
#define IDB_LOGO_2X 107
#define IDB_CARD_2X 108
