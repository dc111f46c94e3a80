// SoftSplitter: the edge splitter's division, with each new point pushed off its edge
// along the end points' normals by a percentage the user confirms in dialog 101.
#include <cstdint>

#include "dialog101.h"
#include "splitcore/smooth.hpp"
#include "splitcore/split_plugin.hpp"
#include "vexo_common/cp1251.hpp"
#include "vexo_plugin/frame.hpp"
#include "vexo_plugin/host_link.hpp"

namespace {

using vexo::smooth::Matrix3;

// "Разбить со сглаживанием"
constexpr auto kLabel = vexo::Cp1251("Разбить со сглаживанием");
// "Деление выделенных граней по ребрам со сглаживанием.\nВыделите точки, образующие ребра
// граней и они поделяться на 4 (если выделены 3 ребра), или 2 (выделено 1 ребро)
// треугольника.  ВНИМАНИЕ : Для проведения сглаживания необходимо, чтобы модель содержала
// нормали.\n" then the author and maker lines.
constexpr auto kInfo = vexo::Cp1251(
    "Деление выделенных граней по ребрам со сглаживанием.\n"
    "Выделите точки, образующие ребра граней и они поделяться на 4 (если выделены 3 ребра), или 2 (выделено 1 "
    "ребро) треугольника.  ВНИМАНИЕ : Для проведения сглаживания необходимо, чтобы модель содержала нормали.\n"
    "Автор : Vexo\n"
    "Vexo Software");

// Percentage x 0.01 of the last confirmed dialog; 1.0 until one is confirmed.
float g_factor = 1.0f;

// QuaToMatrix's result, overwritten by every call.
Matrix3 g_matrix{};

// The edit field as an integer: leading white space, an optional sign, decimal digits up
// to the first other character; no digits gives 0. Saturates instead of overflowing, as
// anything beyond 100 is clamped anyway.
int ParsePercentage(const char* text) {
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (space(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (value < 1000) value = value * 10 + (*text - '0');
    }
    if (negative) value = -value;
    return value < 0 ? 0 : value > 100 ? 100 : static_cast<int>(value);
}

}  // namespace

VEXO_PLUGIN_EXPORT INT_PTR CALLBACK DlgProc(HWND dialog, UINT message, WPARAM first, LPARAM second) noexcept;
VEXO_PLUGIN_EXPORT void MulVector(Matrix3 matrix, float* vector) noexcept;
VEXO_PLUGIN_EXPORT void SetQuanterion(float* quaternion, float angle, float ax, float ay, float az) noexcept;
VEXO_PLUGIN_EXPORT float* QuaToMatrix(float w, float x, float y, float z) noexcept;
VEXO_PLUGIN_EXPORT void Normalize(float* vector) noexcept;

const vexo::plugin::Description vexo::plugin::kDescription = {
    vexo::PLUGIN_TYPE_TOOL, kInfo, kInfo, kLabel, kLabel, /*keeps_module_handle=*/true};

int vexo::plugin::Run(HostLink& host, const char*) {
    if (!split::InPointsMode(host)) return 0;
    // Cancel ends the run; a dialog that cannot be shown (-1) keeps the last factor.
    const INT_PTR answer =
        DialogBoxParamA(ModuleHandle(), MAKEINTRESOURCEA(IDD_SMOOTHING), nullptr, DlgProc, 0);
    if (answer == 0) return 1;
    const float factor = g_factor;
    return split::RunSplit(host, {smooth::place_smoothed, &factor, "Soft Splitter"});
}

INT_PTR CALLBACK DlgProc(HWND dialog, UINT message, WPARAM first, LPARAM) noexcept {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowTextA(GetDlgItem(dialog, IDC_PERCENT), "50");
        return TRUE;  // the system sets the focus: the first tab stop, OK
    case WM_COMMAND:
        if (first == IDOK) {
            char text[20] = {};  // at most 19 characters and the NUL
            GetWindowTextA(GetDlgItem(dialog, IDC_PERCENT), text, static_cast<int>(sizeof text));
            g_factor = static_cast<float>(ParsePercentage(text)) * 0.01f;
            EndDialog(dialog, 1);
        } else if (first == IDCANCEL) {
            EndDialog(dialog, 0);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

void MulVector(Matrix3 matrix, float* vector) noexcept {
    if (vector != nullptr) vexo::smooth::mul_vector(matrix, vector);
}

void SetQuanterion(float* quaternion, float angle, float ax, float ay, float az) noexcept {
    if (quaternion == nullptr) return;
    const vexo::smooth::Quaternion q = vexo::smooth::set_quaternion(angle, ax, ay, az);
    quaternion[0] = q.w;
    quaternion[1] = q.x;
    quaternion[2] = q.y;
    quaternion[3] = q.z;
}

float* QuaToMatrix(float w, float x, float y, float z) noexcept {
    g_matrix = vexo::smooth::quaternion_matrix({w, x, y, z});
    return g_matrix.m;
}

void Normalize(float* vector) noexcept {
    if (vector != nullptr) vexo::smooth::normalize(vector);
}
