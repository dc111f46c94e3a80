// The harness on real Windows (or Wine): the host's Windows backend (a real host window
// that receives the requests, LoadLibraryA), the process heap, and a CBT hook that reads every
// message box and the soft splitter's dialog as the user would see them and closes them.
#include <cstring>
#include <set>
#include <utility>

#include "harness.hpp"
#include "vexo_host_win32/host_window.hpp"

namespace vexo::harness {
namespace {

// Watches the plug-ins on a real desktop thread and answers their windows without a user. A thread
// hook catches each dialog as it activates, reads its controls, reports them through g_hooks and
// posts the closing input, which the dialog's own message loop handles later. Separately,
// LoadModule redirects a module's heap releases so that blocks handed out by SharedAlloc can be
// ticked off as they come back. The Take functions return what has been gathered and reset it, so
// each call covers the time since the previous one.
HWND g_window = nullptr;
std::set<HWND> g_seen;  // dialogs already answered (activation can repeat)

// Releases by the plug-ins: their import of HeapFree is redirected here, so the host sees
// every get answer come back and every release the process heap refuses.
std::set<void*> g_answers;
std::size_t g_refused_releases = 0;
// 0 means nothing recorded yet; the first focused control stays until TakeDialogFirstFocus resets
// it.
int g_first_focus = 0;

// Only the loaded module's import slot is redirected, so the HeapFree call in here reaches the
// real function and does not recurse. A refused release leaves the block in g_answers, so it
// counts both as refused and as unreleased. A null block is never counted.
BOOL WINAPI WatchedHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    const BOOL ok = HeapFree(heap, flags, block);
    if (ok == FALSE && block != nullptr) ++g_refused_releases;
    if (ok != FALSE) g_answers.erase(block);
    return ok;
}

// Points the module's import of KERNEL32!HeapFree at WatchedHeapFree.
void WatchReleases(HMODULE module) {
    // A module handle is the address the image is mapped at, and the offsets in its headers are
    // relative to that address.
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return;
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name != 0; ++imp) {
        if (_stricmp(reinterpret_cast<const char*>(base + imp->Name), "kernel32.dll") != 0) continue;
        // Without the separate name table the loader has already overwritten the names with
        // addresses, so there is nothing to search by.
        if (imp->OriginalFirstThunk == 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        // The two tables run in parallel: entry i of names tells which function slot i points to,
        // so both pointers must advance together.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name, and its value must not be followed as an
            // offset.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), "HeapFree") != 0) continue;
            DWORD old = 0;
            // The slot may lie in a read-only page, so it is made writable for the one store and
            // then given back its old protection. If the change is refused, the slot keeps the
            // real HeapFree and releases by that module go unseen.
            if (VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) {
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(&WatchedHeapFree);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            }
        }
    }
}

std::string Text(HWND window) {
    if (window == nullptr) return {};
    char buffer[2048] = {};
    const int n = GetWindowTextA(window, buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Resource texts are Unicode inside the library; as Windows-1251 bytes they compare with
// the plug-in's own texts whatever code page the system runs with.
std::string Text1251(HWND window) {
    if (window == nullptr) return {};
    wchar_t wide[2048] = {};
    const int n = GetWindowTextW(window, wide, 2048);
    if (n <= 0) return {};
    // Windows-1251 uses one byte per character, so the at most 2047 characters read above fit.
    char bytes[4096] = {};
    const int m = WideCharToMultiByte(1251, 0, wide, n, bytes, sizeof bytes, nullptr, nullptr);
    return std::string(bytes, m > 0 ? static_cast<std::size_t>(m) : 0);
}

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::vector<HWND> Children(HWND dialog) {
    std::vector<HWND> out;
    // Siblings come in z-order, which for a dialog's controls is their order in the template;
    // Answer relies on this for tab_order and tab_stops.
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    return out;
}

// The dialog is not on screen yet when it activates, so IsWindowVisible (which looks at
// the parents too) would say no for every control: the control's own style decides.
bool Shown(HWND control) { return (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0; }

std::string IconOf(HWND dialog) {
    struct Known {
        LPCSTR id;
        const char* name;
    };
    const Known known[] = {{IDI_HAND, "error"},
                           {IDI_EXCLAMATION, "warning"},
                           {IDI_QUESTION, "question"},
                           {IDI_ASTERISK, "information"}};
    for (HWND c : Children(dialog)) {
        if (_stricmp(ClassOf(c).c_str(), "Static") != 0) continue;
        // The static type is a number in the low style bits, not a flag, so it is masked out and
        // compared whole.
        if ((GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
        const auto icon = reinterpret_cast<HICON>(SendMessageA(c, STM_GETICON, 0, 0));
        if (icon == nullptr || !Shown(c)) continue;
        for (const auto& k : known) {
            // LoadIconA with a null instance returns a shared handle for a system icon, so
            // comparing handles is enough and nothing has to be destroyed.
            if (LoadIconA(nullptr, k.id) == icon) return k.name;
        }
        return "other";
    }
    return "none";
}

// Names the button set from the ids of the visible buttons. The ids are held in a set, so their
// order in the dialog does not matter and the match must be exact. An unknown combination is
// spelled out in ascending order: IDOK (1) with IDHELP (9) gives "buttons 1 9".
std::string ButtonsOf(HWND dialog) {
    std::set<int> ids;
    for (HWND c : Children(dialog)) {
        if (_stricmp(ClassOf(c).c_str(), "Button") == 0 && Shown(c)) ids.insert(GetDlgCtrlID(c));
    }
    if (ids == std::set<int>{IDOK}) return "ok";
    if (ids == std::set<int>{IDOK, IDCANCEL}) return "okcancel";
    if (ids == std::set<int>{IDYES, IDNO}) return "yesno";
    if (ids == std::set<int>{IDYES, IDNO, IDCANCEL}) return "yesnocancel";
    if (ids == std::set<int>{IDRETRY, IDCANCEL}) return "retrycancel";
    if (ids == std::set<int>{IDABORT, IDRETRY, IDIGNORE}) return "abortretryignore";
    std::string s = "buttons";
    for (int id : ids) s += " " + std::to_string(id);
    return s;
}

// Everything is posted, not sent: this runs inside the activation hook, before the dialog's
// message loop has started, and the input has to wait for that loop. Any word other than "close",
// "escape", "enter" or "ok" presses Cancel.
void Press(HWND dialog, const std::string& press) {
    if (press == "close") {
        PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    // Keys go to the edit field, where the dialog's message loop turns them into commands.
    if (press == "escape" || press == "enter") {
        const WPARAM key = press == "escape" ? VK_ESCAPE : VK_RETURN;
        PostMessageA(GetDlgItem(dialog, 1000), WM_KEYDOWN, key, 1);
        PostMessageA(GetDlgItem(dialog, 1000), WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
        return;
    }
    const int id = press == "ok" ? IDOK : IDCANCEL;
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The template's rectangles in dialog units: the client area, then each control by id
// (the label has none, so it is found as the static control).
std::string LayoutError(HWND dialog) {
    struct Box {
        int id;
        RECT units;
    };
    const Box boxes[] = {{IDOK, {112, 45, 162, 59}}, {IDCANCEL, {59, 45, 109, 59}}, {-1, {7, 9, 87, 17}},
                         {1000, {92, 7, 162, 21}}};
    // Differences are appended one after another, so a single run reports them all; an empty
    // string means the layout matches.
    std::string error;
    RECT want = {0, 0, 169, 66};
    // Dialog units scale with the dialog's font, so the template is converted here instead of
    // comparing fixed pixels. With base units of 8 by 16, x is doubled and y is doubled: 169 by 66
    // units become 338 by 132 pixels.
    MapDialogRect(dialog, &want);
    RECT client = {};
    GetClientRect(dialog, &client);
    if (client.right != want.right || client.bottom != want.bottom) error += " client area";
    for (const auto& b : boxes) {
        HWND control = nullptr;
        for (HWND c : Children(dialog)) {
            const bool label = b.id == -1 && _stricmp(ClassOf(c).c_str(), "Static") == 0;
            if (label || (b.id != -1 && GetDlgCtrlID(c) == b.id)) control = c;
        }
        if (control == nullptr) {
            error += " control " + std::to_string(b.id) + " missing";
            continue;
        }
        RECT r = b.units;
        MapDialogRect(dialog, &r);
        RECT got = {};
        GetWindowRect(control, &got);
        // GetWindowRect gives screen coordinates, while the template counts from the dialog's
        // client area. The rectangle is converted as its two corner points, hence the count of 2.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&got), 2);
        if (got.left != r.left || got.top != r.top || got.right != r.right || got.bottom != r.bottom) {
            error += " control " + std::to_string(b.id) + " at (" + std::to_string(got.left) + ", " +
                     std::to_string(got.top) + ")-(" + std::to_string(got.right) + ", " + std::to_string(got.bottom) +
                     "), template (" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" +
                     std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
        }
    }
    return error;
}

// Tells the two kinds of dialog apart by control 1000: without it the window is treated as a
// message box, recorded and closed with OK; with it, the dialog's texts, styles and layout are
// recorded before the plan is carried out. The record is taken before any typing, so edit_text is
// the initial content.
void Answer(HWND dialog) {
    const HWND edit = GetDlgItem(dialog, 1000);
    if (edit == nullptr) {
        BoxSeen box;
        const HWND owner = GetWindow(dialog, GW_OWNER);
        box.owner = owner == nullptr ? "none" : owner == g_window ? "host" : "other";
        box.caption = Text(dialog);
        box.text = Text(GetDlgItem(dialog, 0xFFFF));
        box.icon = IconOf(dialog);
        box.buttons = ButtonsOf(dialog);
        if (g_hooks.on_box) g_hooks.on_box(box);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        return;
    }
    DialogSeen seen;
    seen.edit_text = Text(edit);
    seen.resource_known = true;
    seen.has_owner = GetWindow(dialog, GW_OWNER) != nullptr;
    seen.caption = Text1251(dialog);
    for (HWND c : Children(dialog)) {
        const int id = GetDlgCtrlID(c);
        seen.tab_order.push_back(id);
        if (id == IDOK) seen.ok_text = Text1251(c);
        if (id == IDCANCEL) seen.cancel_text = Text1251(c);
        if (_stricmp(ClassOf(c).c_str(), "Static") == 0) seen.label_text = Text1251(c);
    }
    for (HWND c : Children(dialog)) {
        if ((GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) != 0) seen.tab_stops.push_back(GetDlgCtrlID(c));
    }
    const LONG edit_style = GetWindowLongA(edit, GWL_STYLE);
    // A border counts in either form, as a plain style or as the sunken extended style.
    seen.edit_digits_scrolls = (edit_style & ES_NUMBER) != 0 && (edit_style & ES_AUTOHSCROLL) != 0 &&
                               ((edit_style & WS_BORDER) != 0 ||
                                (GetWindowLongA(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0);
    const LONG style = GetWindowLongA(dialog, GWL_STYLE);
    // WS_CAPTION consists of two bits, so testing for non-zero would also accept a window with
    // only a border.
    seen.modal_frame_caption_menu = (GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME) != 0 &&
                                    (style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) != 0;
    seen.layout_error = LayoutError(dialog);
    // The plan is fetched before on_dialog but used after it, so the callback must not invalidate
    // it. With no plan, Cancel is pressed and the edit field stays untouched.
    const DialogPlan* plan = g_hooks.plan ? g_hooks.plan() : nullptr;
    if (g_hooks.on_dialog) g_hooks.on_dialog(seen);
    if (plan == nullptr) {
        Press(dialog, "cancel");
        return;
    }
    SetWindowTextA(edit, plan->type.c_str());
    Press(dialog, plan->press);
}

LRESULT CALLBACK CbtHook(int code, WPARAM first, LPARAM second) {
    if (code == HCBT_ACTIVATE) {
        const auto dialog = reinterpret_cast<HWND>(first);
        // "#32770" is the window class of system dialogs, message boxes included. insert reports
        // true only for a handle not yet in the set, so a repeated activation does not answer
        // twice.
        if (ClassOf(dialog) == "#32770" && g_seen.insert(dialog).second) Answer(dialog);
    } else if (code == HCBT_SETFOCUS && g_first_focus == 0) {
        const auto control = reinterpret_cast<HWND>(first);
        const HWND parent = control != nullptr ? GetParent(control) : nullptr;
        // Requiring a sibling with id 1000 keeps focus changes in message boxes and other windows
        // from being recorded.
        if (parent != nullptr && GetDlgItem(parent, 1000) != nullptr) g_first_focus = GetDlgCtrlID(control);
    } else if (code == HCBT_DESTROYWND) {
        // Windows can reuse a handle after its window is destroyed; left in the set, it would make
        // a later dialog go unanswered.
        g_seen.erase(reinterpret_cast<HWND>(first));
    }
    // A non-zero result would forbid the activation, focus change or destruction, so the hook adds
    // no verdict of its own.
    return CallNextHookEx(nullptr, code, first, second);
}

}  // namespace

void CreateHostWindow(std::function<LRESULT(UINT, WPARAM, LPARAM)> procedure) {
    g_window = host::win32::CreateHostWindow(std::move(procedure));
}

HWND HostWindow() { return g_window; }

void* LoadModule(const std::string& file_name, std::string& error) {
    const HMODULE module = host::win32::LoadModule(file_name, error);
    // The import slots can be redirected only once the module is mapped, so releases made while it
    // loads are not seen.
    if (module != nullptr) WatchReleases(module);
    return reinterpret_cast<void*>(module);
}

void* ModuleSymbol(void* module, const char* name) { return host::win32::ModuleSymbol(module, name); }

void UnloadModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

std::string PluginFile(const std::string& base) { return base + ".dll"; }

void* SharedAlloc(std::size_t bytes) {
    void* block = HeapAlloc(GetProcessHeap(), 0, bytes);
    // An empty answer is a block the plug-in may release, not one it must.
    if (block != nullptr && bytes > 0) g_answers.insert(block);
    return block;
}

// Calls the heap directly, not through WatchedHeapFree: a release made here changes neither
// g_answers nor the count of refused releases.
void SharedFree(void* block) {
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

// With a null block HeapValidate checks the whole heap instead of one block, so null yields true
// when the heap is intact.
bool IsSharedBlock(const void* block) { return HeapValidate(GetProcessHeap(), 0, block) != FALSE; }

std::size_t SharedBlockSize(const void* block) {
    const SIZE_T size = HeapSize(GetProcessHeap(), 0, block);
    // HeapSize signals failure with the largest SIZE_T value; it becomes 0, the same result as for
    // an empty block.
    return size == static_cast<SIZE_T>(-1) ? 0 : size;
}

void WatchDialogs(std::function<void(const BoxSeen&)> on_box, std::function<const DialogPlan*()> plan,
                  std::function<void(const DialogSeen&)> on_dialog) {
    g_hooks.on_box = std::move(on_box);
    g_hooks.plan = std::move(plan);
    g_hooks.on_dialog = std::move(on_dialog);
    // Being static, the hook is installed on the first call only; later calls just replace the
    // callbacks. It covers the calling thread, so dialogs opened on another thread are not
    // answered.
    static HHOOK hook = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
    (void)hook;
}

// Clearing the set means a block is reported once, even if it is never released.
std::size_t TakeUnreleasedAnswers() {
    const std::size_t n = g_answers.size();
    g_answers.clear();
    return n;
}

int TakeDialogFirstFocus() { return std::exchange(g_first_focus, 0); }

std::size_t TakeRefusedReleases() { return std::exchange(g_refused_releases, 0); }

const char* PlatformName() { return "win32"; }

}  // namespace vexo::harness
