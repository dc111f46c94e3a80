// A plug-in that performs the requests its argument lists, for testing the frame and the
// host: space-separated commands, run in order.
//   faces points normals dimensions connections bindings texfaces   get and keep the table
//   echo          set every kept table back, in the order kept
//   mode          get the edit mode and show it ("mode N", caption "probe")
//   done          1224 with 113
//   bad-alloc / throw / throw-int   fail with std::bad_alloc, std::runtime_error, an int
//   bad-kind      send a RecordArray created with an unknown kind
//   no-heap       send a RecordArray whose storage could not be allocated
//   dialog        run a dialog (control 1000 starts as "50"); show what OK read ("read X")
//                 or the result ("dialog N")
//   fail          return 0 without a message
//   no-faces / wrong-mode   show the tools' shared message
//   send:C:A:B    send code C with parameters A and B (decimal) as they are
// A host that runs tools without an argument gets the commands of VEXO_PROBE_COMMANDS.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "vexo_plugin/frame.hpp"
#include "vexo_plugin/host_link.hpp"
#include "vexo_plugin/record_array.hpp"

namespace {

using namespace vexo;
using plugin::Received;

using Kept = std::variant<Received<FaceRecord>, Received<PointRecord>, Received<NormalRecord>,
                          Received<DimensionRecord>, Received<ConnectionRecord>, Received<BindingRecord>,
                          Received<TextureFaceRecord>>;

char g_read[32];

INT_PTR CALLBACK ProbeDialog(HWND dialog, UINT message, WPARAM first, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetWindowTextA(GetDlgItem(dialog, 1000), "50");
        return TRUE;
    }
    if (message == WM_COMMAND && first == IDOK) {
        GetWindowTextA(GetDlgItem(dialog, 1000), g_read, sizeof g_read);
        EndDialog(dialog, 1);
        return TRUE;
    }
    if (message == WM_COMMAND && first == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

void* NoHeap(std::size_t) { return nullptr; }
void NoFree(void*) {}

}  // namespace

const plugin::Description plugin::kDescription = {PLUGIN_TYPE_TOOL, "info ru", "info en", "label ru", "label en", true};

int plugin::Run(HostLink& host, const char* argument) {
    const char* script = argument != nullptr ? argument : std::getenv("VEXO_PROBE_COMMANDS");
    std::istringstream commands(script != nullptr ? script : "");
    std::vector<Kept> kept;
    std::string c;
    while (commands >> c) {
        if (c == "faces") kept.emplace_back(host.Get<FaceRecord>());
        else if (c == "points") kept.emplace_back(host.Get<PointRecord>());
        else if (c == "normals") kept.emplace_back(host.Get<NormalRecord>());
        else if (c == "dimensions") kept.emplace_back(host.Get<DimensionRecord>());
        else if (c == "connections") kept.emplace_back(host.Get<ConnectionRecord>());
        else if (c == "bindings") kept.emplace_back(host.Get<BindingRecord>());
        else if (c == "texfaces") kept.emplace_back(host.Get<TextureFaceRecord>());
        else if (c == "echo") {
            for (auto& k : kept) {
                std::visit(
                    [&host](auto& table) {
                        using Record = std::decay_t<decltype(table[0])>;
                        if constexpr (RecordInfo<Record>::set != 0) host.Set(std::span<const Record>(table.span()));
                    },
                    k);
            }
        } else if (c == "mode") {
            const std::string text = "mode " + std::to_string(host.GetEditMode());
            ShowMessage(text.c_str(), "probe", MB_OK);
        } else if (c == "done") host.ImportDone();
        else if (c == "bad-alloc") throw std::bad_alloc();
        else if (c == "throw") throw std::runtime_error("probe");
        else if (c == "throw-int") throw 42;
        else if (c == "bad-kind") host.Set(RecordArray(3));
        else if (c == "no-heap") {
            const RecordArrayHeap old = SetRecordArrayHeap({&NoHeap, &NoFree});
            RecordArray array(kKindPoints);
            SetRecordArrayHeap(old);
            host.Set(array);
        } else if (c == "dialog") {
            g_read[0] = '\0';
            const INT_PTR r = DialogBoxParamA(ModuleHandle(), MAKEINTRESOURCEA(101), nullptr, &ProbeDialog, 0);
            const std::string text = r == 1 ? std::string("read ") + g_read : "dialog " + std::to_string(r);
            ShowMessage(text.c_str(), "probe", MB_OK);
        } else if (c.rfind("send:", 0) == 0) {
            unsigned code = 0;
            long long first = 0, second = 0;
            if (std::sscanf(c.c_str(), "send:%u:%lld:%lld", &code, &first, &second) != 3) {
                throw std::invalid_argument("send:C:A:B");
            }
            host.Send(code, static_cast<WPARAM>(first), static_cast<LPARAM>(second));
        } else if (c == "no-faces") ShowNoFaces();
        else if (c == "wrong-mode") ShowWrongEditMode();
        else if (c == "fail") return 0;
        else throw std::invalid_argument("unknown probe command");
    }
    return 1;
}
