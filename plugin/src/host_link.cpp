/*
 * Carries requests to the host window and brings answers back. A get clears the shared frame
 * state, sends, then picks up what ReturnData stored there before the send returned; a set checks
 * its array and sends address and count. Refusals surface as exceptions. InitWindow must have
 * stored the window first.
 */
#include "vexo_plugin/host_link.hpp"

#include <limits>

#include "frame_state.hpp"
#include "vexo_common/cp1251.hpp"
#include "vexo_plugin/record_array.hpp"

namespace vexo::plugin {

namespace {

constexpr auto kNoFaces = Cp1251("Модель не содержит граней");
constexpr auto kWrongEditMode = Cp1251("Переведите программу в режим точек и выделите необходимые для разбиения ребра!");
constexpr char kEdgeSplitterCaption[] = "Edge Splitter";
constexpr char kFailure[] = "error executing dll function";

}  // namespace

HWND HostLink::window() const noexcept { return detail::State().window; }

LRESULT HostLink::Send(unsigned code, WPARAM first, LPARAM second) {
    const LRESULT result = SendMessageA(detail::State().window, code, first, second);
    // Zero means refusal for every code, so even HC_IMPORTDONE, which has no answer, needs a
    // non-zero result.
    if (result == 0) throw RequestRefused(code, "request refused by the host");
    return result;
}

Delivery HostLink::Request(unsigned code, WPARAM first, LPARAM second) {
    auto& state = detail::State();
    // Forget the previous answer, so only a ReturnData made during this send counts.
    state.delivered = nullptr;
    state.delivered_count = 0;
    state.answered = false;
    Send(code, first, second);
    // Copied out before the reset, which leaves no stale pointer in the frame state.
    const Delivery d{state.delivered, state.delivered_count};
    const bool answered = state.answered;
    state.delivered = nullptr;
    state.delivered_count = 0;
    state.answered = false;
    if (!answered) throw RequestRefused(code, "request not answered through ReturnData");
    return d;
}

Delivery HostLink::GetTable(unsigned code) {
    const Delivery d = Request(code);
    // Null with count 0 is an empty table; null with count 3, or count -1, is refused. The caller
    // never gets a refused block, so it is freed here.
    if (d.count < 0 || (d.count > 0 && d.data == nullptr)) {
        shared_free(d.data);
        throw RequestRefused(code, "the host delivered no table");
    }
    return d;
}

int HostLink::GetEditMode() {
    const Delivery d = Request(HM_COMMAND, HC_GETEDITMODE);
    // The pointer leads to the host's own variable, so it is read and not freed.
    if (d.data == nullptr) throw RequestRefused(HM_COMMAND, "the host delivered no edit mode");
    return *static_cast<const std::int32_t*>(d.data);
}

void HostLink::SetTable(unsigned code, const void* first, std::size_t count) {
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw std::length_error("table too large");
    Send(code, reinterpret_cast<WPARAM>(first), static_cast<LPARAM>(count));
}

void HostLink::Set(const RecordArray& array) {
    // An array without storage reports count 0 and would otherwise go out as an empty table.
    if (!array.valid()) throw std::bad_alloc();
    const unsigned code = SetCodeOfKind(array.kind());
    if (code == 0) throw std::logic_error("no set request carries this record kind");
    SetTable(code, array.GetData(), static_cast<std::size_t>(array.GetCount()));
}

void HostLink::ImportDone() { Send(HM_COMMAND, HC_IMPORTDONE, 0); }

int ShowMessage(const char* text, const char* caption, UINT style, HWND owner) noexcept {
    return MessageBoxA(owner, text, caption, style);
}

void ShowFailure() noexcept { ShowMessage(kFailure, nullptr, MB_OK); }

void ShowNoFaces() noexcept { ShowMessage(kNoFaces, kEdgeSplitterCaption, MB_OK | MB_ICONINFORMATION); }

void ShowWrongEditMode() noexcept { ShowMessage(kWrongEditMode, kEdgeSplitterCaption, MB_OK | MB_ICONERROR); }

}  // namespace vexo::plugin
