// The harness on the native build: dlopen, malloc as the shared allocator, and the
// vexo_user32 stand-in's window table, message-box handler and dialog driver. It writes the
// transcript the Windows run is compared with.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "harness.hpp"

namespace vexo::harness {
namespace {

// Answers the plug-ins' windows and dialogs without a screen and passes what they show to the
// callbacks in g_hooks. CreateHostWindow and WatchDialogs fill those hooks; afterwards window
// messages arrive in Procedure, message boxes in OnBox and the dialog in Drive. Each of the three
// tolerates an empty hook. The window handle kept here also lets OnBox tell whether a box is owned
// by the host.
HWND g_window = nullptr;

// A result of -1 from the hook, or no hook at all, reaches the sender as 0, so a sender cannot
// tell the two from a real 0.
LRESULT Procedure(void*, HWND, UINT message, WPARAM first, LPARAM second) {
    const LRESULT r = g_hooks.procedure ? g_hooks.procedure(message, first, second) : -1;
    return r == -1 ? 0 : r;
}

int OnBox(void*, HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    BoxSeen box;
    box.owner = owner == nullptr ? "none" : owner == g_window ? "host" : "other";
    // A null caption is recorded as "Error", the title Windows itself gives such a box.
    box.caption = caption != nullptr ? caption : "Error";
    box.text = text != nullptr ? text : "";
    switch (style & MB_ICONMASK) {
    case 0: box.icon = "none"; break;
    case MB_ICONHAND: box.icon = "error"; break;
    case MB_ICONEXCLAMATION: box.icon = "warning"; break;
    case MB_ICONQUESTION: box.icon = "question"; break;
    case MB_ICONASTERISK: box.icon = "information"; break;
    default: box.icon = "other"; break;
    }
    switch (style & MB_TYPEMASK) {
    case MB_OK: box.buttons = "ok"; break;
    case MB_OKCANCEL: box.buttons = "okcancel"; break;
    case MB_YESNO: box.buttons = "yesno"; break;
    // Other button sets keep their number: MB_YESNOCANCEL, which is 3, is recorded as "buttons
    // type 3".
    default: box.buttons = "buttons type " + std::to_string(style & MB_TYPEMASK); break;
    }
    if (g_hooks.on_box) g_hooks.on_box(box);
    // The answer is IDOK whatever buttons the box has, so a yes/no box gets neither of its own
    // answers.
    return IDOK;
}

std::string Text(HWND window) {
    char buffer[2048] = {};
    const int n = GetWindowTextA(window, buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

int Drive(void*, HWND dialog, LPCSTR) {
    const HWND edit = GetDlgItem(dialog, 1000);
    DialogSeen seen;
    seen.edit_text = Text(edit);
    // The plan is fetched before on_dialog runs and read after it, so on_dialog must leave the
    // plan it points to alive.
    const DialogPlan* plan = g_hooks.plan ? g_hooks.plan() : nullptr;
    if (g_hooks.on_dialog) g_hooks.on_dialog(seen);
    if (plan == nullptr) {
        vexo_user32_press(dialog, IDCANCEL);
        return 0;
    }
    SetWindowTextA(edit, plan->type.c_str());
    // The close box and Escape reach the procedure as the Cancel command, Enter as OK.
    vexo_user32_press(dialog, plan->press == "ok" || plan->press == "enter" ? IDOK : IDCANCEL);
    return 0;
}

// Modules are looked up beside the executable, whatever the working directory; if the link cannot
// be read, the working directory is used instead.
std::string ProgramFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

}  // namespace

void CreateHostWindow(std::function<LRESULT(UINT, WPARAM, LPARAM)> procedure) {
    // Stored before the window exists, so a message sent during creation already finds it.
    g_hooks.procedure = std::move(procedure);
    g_window = vexo_user32_create_window(Procedure, nullptr);
}

HWND HostWindow() { return g_window; }

void* LoadModule(const std::string& file_name, std::string& error) {
    const std::string path = ProgramFolder() + "/" + file_name;
    // RTLD_NOW makes an unresolved symbol fail here, with a text from dlerror, instead of at the
    // first call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) error = dlerror();
    return module;
}

void* ModuleSymbol(void* module, const char* name) { return dlsym(module, name); }

void UnloadModule(void* module) { dlclose(module); }

std::string PluginFile(const std::string& base) { return base + ".so"; }

// malloc(0) may return null, which would look like a failed allocation, so an empty request takes
// one byte.
void* SharedAlloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void SharedFree(void* block) { std::free(block); }

// malloc offers no portable way to check a pointer, so every block is accepted, and the size below
// is 0 for every block.
bool IsSharedBlock(const void*) { return true; }

std::size_t SharedBlockSize(const void*) { return 0; }

void WatchDialogs(std::function<void(const BoxSeen&)> on_box, std::function<const DialogPlan*()> plan,
                  std::function<void(const DialogSeen&)> on_dialog) {
    g_hooks.on_box = std::move(on_box);
    g_hooks.plan = std::move(plan);
    g_hooks.on_dialog = std::move(on_dialog);
    vexo_user32_set_message_box_handler(OnBox, nullptr, nullptr, nullptr);
    vexo_user32_set_dialog_driver(Drive, nullptr, nullptr, nullptr);
}

// The sanitizer build finds what is never released; nothing watches it here.
std::size_t TakeUnreleasedAnswers() { return 0; }
std::size_t TakeRefusedReleases() { return 0; }
int TakeDialogFirstFocus() { return -1; }

const char* PlatformName() { return "native"; }

}  // namespace vexo::harness
