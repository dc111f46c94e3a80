// Colour mode and conversions between the library's pixel formats.
//
// The colour mode (15 at load: 5-5-5; any other value: 5-6-5) is read by GetWORDColor
// and GetRGBColor only. Each triple function returns its own static triple, valid until
// that function is called again.
#pragma once

#include "vexo/api.h"

VEXO_API void InitColorWork(int mode);
VEXO_API std::uint16_t GetWORDColor(int blue, int green, int red);
VEXO_API std::uint16_t GetWORDColor(int colorref);  // red in bits 0-7, blue in 16-23
VEXO_API int GetRGBColor(std::uint16_t pixel);      // red in bits 16-23, blue in 0-7
VEXO_API float* GetR_G_Bf(_COLOR colour);            // bytes as 0.0-255.0
VEXO_API float* GetR_G_Bfloat(_COLOR colour);        // bytes as 0.0-1.0
