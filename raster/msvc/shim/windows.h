// Stand-in for <windows.h> when the raster headers are compiled for MSVC name mangling
// without a Windows SDK: only the records the headers use, under their SDK tag names and
// with the SDK's member types (LONG is 32-bit on Windows).
#pragma once

typedef long LONG;
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;
typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;
