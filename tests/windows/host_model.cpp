// The harness's host: answers every request inside the send, as a host must.
#include "host_model.hpp"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <type_traits>

#include "vexo_host/record_text.hpp"
#include "vexo_plugin/record_catalogue.hpp"

namespace vexo::harness {
namespace {

std::FILE* g_transcript_file = nullptr;
std::vector<std::string> g_failures;
// BeginScenario stores the running scenario's name here and Fail puts it in front of each failure,
// so a failure raised deep inside a request handler still tells which scenario it belongs to.
std::string g_scenario;

#ifdef _WIN32
#define VEXO_PRINTF gnu_printf  // mingw's own printf family (__USE_MINGW_ANSI_STDIO)
#else
#define VEXO_PRINTF printf
#endif
// The format attribute lets the compiler check the arguments against the format string. The result
// is built in 512 bytes, so text longer than 511 characters is cut there; vsnprintf still ends it
// with a null.
std::string Format(const char* format, ...) __attribute__((format(VEXO_PRINTF, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// 64-bit FNV-1a. The third parameter is the hash so far: passing an earlier result continues it,
// so several pieces hash as if they were one run of bytes, which DumpTable uses to chain its
// records.
std::uint64_t Fnv(const void* data, std::size_t n, std::uint64_t h = 14695981039346656037ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

std::string QuoteText(std::string_view bytes) { return Quote(std::string(bytes)); }

// Every field, texts as exact escaped bytes: the same text on every platform.
constexpr host::RecordStyle kTranscriptStyle{true, &QuoteText};

template <class Record>
std::string Describe(const Record& r) {
    std::string s = host::DescribeRecord(r, kTranscriptStyle);
    if constexpr (std::is_same_v<Record, AnimationRecord>) {
        // The block holds three floats per vertex and frame, so 2 frames of 4 vertices hash 24
        // floats, 96 bytes. The contents are hashed because an address would differ from run to
        // run; a negative count must not reach the cast to size_t.
        if (r.vertices != nullptr && r.vertex_count >= 0) {
            const std::size_t floats = std::size_t{r.frame_count} * static_cast<std::size_t>(r.vertex_count) * 3;
            s += Format(" block fnv %016" PRIx64, Fnv(r.vertices, floats * sizeof(float)));
        } else {
            s += " no vertex block";
        }
        s += r.extra != nullptr ? " extra block" : " no extra block";
    }
    return s;
}

// Whole tables up to this many records; larger ones as their first records and a hash.
constexpr std::size_t kFullDump = 48;
constexpr std::size_t kHeadDump = 12;

template <class Record>
void DumpTable(const std::vector<Record>& table) {
    const std::size_t count = table.size();
    // A table of 48 records is written whole; one of 49 shows records 0 to 11 and then the hash
    // line.
    const std::size_t shown = count <= kFullDump ? count : kHeadDump;
    for (std::size_t i = 0; i < shown; ++i) Emit(Format("      %zu: %s", i, Describe(table[i]).c_str()));
    if (shown < count) {
        // The hash covers the shown records too and takes their described text, not their raw
        // bytes, because a record may hold pointers whose values change between runs.
        std::uint64_t h = 14695981039346656037ull;
        for (const Record& r : table) {
            const std::string line = Describe(r);
            h = Fnv(line.data(), line.size(), h);
        }
        Emit(Format("      ... %zu records in all, fnv of every record %016" PRIx64, count, h));
    }
}

// Gives FindEntryPoints a plain function to call for each lookup, keeping the platform's way of
// finding symbols behind ModuleSymbol.
void* SymbolOf(void* module, const char* name) { return ModuleSymbol(module, name); }

}  // namespace

bool OpenTranscript(const std::string& path) {
    // Binary mode keeps the Windows runtime from turning each line feed into a carriage return and
    // line feed, which would make the two platforms' transcripts differ.
    g_transcript_file = std::fopen(path.c_str(), "wb");
    return g_transcript_file != nullptr;
}

void Emit(const std::string& line) {
    if (g_transcript_file != nullptr) {
        std::fputs(line.c_str(), g_transcript_file);
        std::fputc('\n', g_transcript_file);
        std::fflush(g_transcript_file);
    }
}

// Records the failure and returns; nothing is thrown or stopped. A caller that cannot go on has to
// leave by itself, which is why Check hands its condition back.
void Fail(const std::string& what) { g_failures.push_back(g_scenario + ": " + what); }

bool Check(bool ok, const std::string& what) {
    if (!ok) Fail(what);
    return ok;
}

const std::vector<std::string>& Failures() { return g_failures; }

void BeginScenario(const std::string& name) {
    g_scenario = name;
    Emit("");
    Emit("== " + name);
}

std::string Quote(const std::string& bytes) {
    std::string s;
    // The bytes are taken as unsigned so that 0xE9 gives \xe9 and not a sign-extended value.
    // Backslash and quote are escaped as well, as \x5c and \x22, so a backslash in the result can
    // only be the start of an escape.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            s += static_cast<char>(c);
        } else {
            s += Format("\\x%02x", c);
        }
    }
    return s;
}

std::string Quote(const char* text) { return text == nullptr ? std::string("(null)") : Quote(std::string(text)); }

Plugin* GetPlugin(const std::string& name) {
    // The map owns the plug-ins through pointers and nothing is erased from it, so a returned
    // Plugin* stays valid as more are loaded. A failed load is not stored: asking for that name
    // again tries again and reports the failure again.
    static std::map<std::string, std::unique_ptr<Plugin>> loaded;
    auto it = loaded.find(name);
    if (it != loaded.end()) return it->second.get();
    auto p = std::make_unique<Plugin>();
    p->name = name;
    std::string error;
    p->module = LoadModule(PluginFile(name), error);
    if (p->module == nullptr) {
        Fail("cannot load " + PluginFile(name) + ": " + error);
        Emit("load " + name + ": failed");
        return nullptr;
    }
    std::string missing;
    if (!host::FindEntryPoints(p->module, &SymbolOf, p->entry, missing)) {
        Fail(name + " does not export " + missing);
        Emit("load " + name + ": entry points missing");
        return nullptr;
    }
    // A host asks for the type and texts to place the plug-in before it hands over its window.
    (void)p->entry.GetType();
    (void)p->entry.GetInfo(0);
    (void)p->entry.ReturnLabel(1);
    // Needs the host window, so CreateHostWindow has to come before the first GetPlugin. A result
    // other than 1 is reported, yet the plug-in is still stored and returned.
    const int init = p->entry.InitWindow(HostWindow());
    Check(init == 1, name + ": InitWindow returned " + std::to_string(init));
    return loaded.emplace(name, std::move(p)).first->second.get();
}

Host& TheHost() {
    static Host host;
    return host;
}


namespace {

bool OwnedBySharedHeap(const void* block) { return IsSharedBlock(block); }

}  // namespace

// The core gets the allocator shared with the plug-ins, because blocks change hands in both
// directions: answers are released by the plug-in, and animation blocks pass to the host.
Host::Host() { core_.SetAllocator({&SharedAlloc, &SharedFree, &OwnedBySharedHeap}); }

void Host::Clear() {
    core_.model() = host::Model{};
    refuse_at = 0;
    refuse_code = 0;
    empty_as_null = false;
}

std::vector<unsigned> Host::Codes() const {
    std::vector<unsigned> codes;
    for (const auto& r : log_.requests) codes.push_back(r.code);
    return codes;
}

int Host::Run(Plugin& plugin, const char* argument, const std::string& shown_argument) {
    Emit("run " + plugin.name + (shown_argument.empty() ? "" : " " + shown_argument));
    // The core's refusals are rebuilt from the public fields for each run. The fields themselves
    // stay set afterwards, so a scenario that wants a normal run next must reset them or call
    // Clear.
    core_.ClearRefusals();
    if (refuse_at > 0) core_.RefuseRequestNumber(refuse_at);
    if (refuse_code != 0) core_.RefuseCode(refuse_code);
    core_.DeliverEmptyAsNull(empty_as_null);
    log_ = host::RunResult{};
    // Both counters restart when read, so these two calls drop whatever was counted before the run
    // and the checks below see this run alone.
    TakeUnreleasedAnswers();
    TakeRefusedReleases();
    // Must be set before ExecFunction: the plug-in sends its requests from inside that call, and
    // Handle fails any request that arrives while this is false.
    running_ = true;
    core_.BeginRun(plugin.entry.ReturnData, log_);
    const int result = plugin.entry.ExecFunction(argument);
    core_.EndRun();
    running_ = false;
    const std::size_t unreleased = TakeUnreleasedAnswers();
    Check(unreleased == 0, Format("%zu arrays the host delivered were not released", unreleased));
    const std::size_t refused = TakeRefusedReleases();
    Check(refused == 0, Format("%zu releases of blocks that are not the shared heap's", refused));
    Emit("  = " + std::to_string(result));
    // A refused run may leave faces that point at points it never delivered.
    const bool any_refused =
        std::any_of(log_.requests.begin(), log_.requests.end(), [](const host::Request& r) { return r.refused; });
    if (!any_refused) {
        for (const auto& broken : log_.violations) {
            Emit("  invariant broken: " + broken);
            Fail("invariant broken: " + broken);
        }
    }
    return result;
}

LRESULT Host::Handle(UINT message, WPARAM first, LPARAM second) {
    if (message < HM_COMMAND || message > HM_SETANIMATIONS) return -1;  // not a request: default handling
    if (!running_) {
        Fail(Format("message %u outside a run", message));
        return 0;
    }
    // This looks at the log before the core adds the current message, so the refused request
    // itself does not trip it, only one sent later. The late message is still passed on and
    // answered.
    if (std::any_of(log_.requests.begin(), log_.requests.end(), [](const host::Request& r) { return r.refused; })) {
        Fail(Format("message %u sent after a refused request", message));
    }
    if (message == HM_COMMAND) Check(second == 0, Format("1224 with second parameter %ld", static_cast<long>(second)));
    // The blocks are checked before the core sees the message, while the records are still as the
    // plug-in sent them; once handled, the set belongs to the host.
    if (message == HM_SETANIMATIONS && second > 0 && first != 0) {
        CheckAnimationBlocks(reinterpret_cast<const AnimationRecord*>(first), static_cast<long>(second));
    }
    const LRESULT answer = core_.Handle(message, first, second);
    if (!log_.requests.empty()) Transcribe(log_.requests.back());
    return answer;
}

// The vertex and extra blocks pass to the host with the set: each must be a block of the
// shared heap, large enough for what the record says it holds.
void Host::CheckAnimationBlocks(const AnimationRecord* records, long count) {
    for (long i = 0; i < count; ++i) {
        const AnimationRecord& a = records[i];
        // One position more than frames times vertices is required. With 2 frames of 4 vertices
        // that is 9 positions of 12 bytes, so the vertex block must have at least 108 bytes; the
        // extra block needs 12.
        const std::size_t positions = std::size_t{a.frame_count} * static_cast<std::size_t>(a.vertex_count) + 1;
        // strnlen stops at the end of the field, so a name that fills it without a terminating
        // null is still read within bounds.
        const std::string name = Quote(std::string(a.name, strnlen(a.name, sizeof a.name)));
        for (const void* block : {static_cast<const void*>(a.vertices), static_cast<const void*>(a.extra)}) {
            if (block == nullptr) {
                Fail("animation \"" + name + "\" without a block");
                continue;
            }
            if (!Check(IsSharedBlock(block), "animation \"" + name + "\": block not from the shared heap")) continue;
            const std::size_t need = block == a.vertices ? positions * 12 : 12;
            const std::size_t have = SharedBlockSize(block);
            // A size of 0 means the platform cannot tell, so the size check is passed over there.
            Check(have == 0 || have >= need, Format("animation block of %zu bytes, %zu needed", have, need));
        }
    }
}

void Host::Transcribe(const host::Request& r) {
    const unsigned code = r.code;
    // A refusal the scenario asked for is expected, so it gets a transcript line but no failure.
    // The refusals further down were not planned and are reported as failures too.
    if (r.refusal == host::Refusal::kOnPurpose) {
        Emit(Format("  > %u refused", code));
        return;
    }
    if (code == HM_COMMAND) {
        if (r.first == HC_GETEDITMODE && !r.refused) {
            Emit(Format("  > 1224 101: edit mode %d", core_.model().edit_mode));
        } else if (r.first == HC_IMPORTDONE && !r.refused) {
            Emit("  > 1224 113: import done");
        } else {
            Fail(Format("1224 with unknown command %lu", static_cast<unsigned long>(r.first)));
            Emit(Format("  > 1224 %lu: unknown command, refused", static_cast<unsigned long>(r.first)));
        }
        return;
    }
    const char* name = TableNameOfCode(code);
    // The lowest bit gives the direction: odd codes are gets, even codes are sets. HM_COMMAND is
    // even but has already returned above.
    const bool get = (code & 1u) != 0;
    if (r.refusal == host::Refusal::kUnknown || name == nullptr) {
        Fail(Format("%s request %u that no host %s", get ? "get" : "set", code, get ? "answers" : "takes"));
        Emit(Format("  > %u: no such %s request, refused", code, get ? "get" : "set"));
        return;
    }
    if (r.refusal == host::Refusal::kMalformed) {
        Fail(Format("set %u with %ld records at %p", code, static_cast<long>(r.second),
                    reinterpret_cast<void*>(r.first)));
        Emit(Format("  > %u set %s: malformed (%ld records), refused", code, name, static_cast<long>(r.second)));
        return;
    }
    if (r.refused) {
        Fail(Format("request %u refused: out of memory", code));
        Emit(Format("  > %u %s %s: refused", code, get ? "get" : "set", name));
        return;
    }
    if (get) {
        const bool null_answer = r.count == 0 && empty_as_null;
        Emit(Format("  > %u get %s: %d records%s", code, name, r.count, null_answer ? " (null pointer)" : ""));
        return;
    }
    Emit(Format("  > %u set %s: %d records", code, name, r.count));
    // The visitor turns the run-time code into a record type, passed as a tag. The dump reads the
    // host's model after the core has handled the set, so it shows what was stored; animations
    // need their own branch because their table sits behind records().
    VisitRecordOfCode(code, [&](auto tag) {
        using Record = typename decltype(tag)::type;
        if constexpr (std::is_same_v<Record, AnimationRecord>) {
            DumpTable(core_.model().animations.records());
        } else {
            DumpTable(host::TableOf<Record>(core_.model()));
        }
    });
}

}  // namespace vexo::harness
