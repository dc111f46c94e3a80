// The harness's host: answers every request inside the send, as a host must.
#include "host_model.hpp"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <type_traits>

namespace vexo::harness {
namespace {

// Null until OpenTranscript succeeds; Emit drops its lines while it is null, so the harness also
// runs without a transcript.
std::FILE* g_transcript_file = nullptr;
// Failures are collected, not thrown: a scenario carries on after one, and Failures() hands out
// the list.
std::vector<std::string> g_failures;
std::string g_scenario;

#ifdef _WIN32
#define VEXO_PRINTF gnu_printf  // mingw's own printf family (__USE_MINGW_ANSI_STDIO)
#else
#define VEXO_PRINTF printf
#endif
std::string Format(const char* format, ...) __attribute__((format(VEXO_PRINTF, 1, 2)));
std::string Format(const char* format, ...) {
    // The text is cut at 511 characters, since vsnprintf keeps the last byte of the buffer for the
    // NUL.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Floats with nine significant digits: every float prints as a distinct text.
std::string F(float v) { return Format("%.9g", static_cast<double>(v)); }

// 64-bit FNV-1a. Passing an earlier result as `h` continues that hash, so hashing two pieces in
// turn equals hashing them joined; with `n` 0 the result is `h` itself.
std::uint64_t Fnv(const void* data, std::size_t n, std::uint64_t h = 14695981039346656037ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

std::string HexBytes(const unsigned char* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += Format("%02x", p[i]);
    return s;
}

// The text of a fixed field up to its NUL, and whether every byte after the NUL is 0.
std::string FieldText(const char* field, std::size_t size, bool& rest_zero) {
    // A field filled to its last byte has no NUL: n then reaches size, the whole field is the text
    // and rest_zero stays true because the loop below has nothing to visit.
    std::size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    rest_zero = true;
    // Starts at the NUL itself, which passes. The bytes 'a', 'b', 0, 0, 'x' give the text "ab" and
    // rest_zero false.
    for (std::size_t i = n; i < size; ++i) rest_zero = rest_zero && field[i] == 0;
    return std::string(field, n);
}

// Turns one record into one line of text. `r` must have RecordSize(kind) readable bytes; the texts
// feed both the printed lines and the hash in DumpTable, so changing a format changes transcripts
// and hashes alike.
std::string Describe(unsigned kind, const unsigned char* r) {
    switch (kind) {
    case kPoints: {
        PointRecord p;
        // Copied out rather than cast, here and in the other cases, because `r` points into plain
        // bytes that need not be aligned for the record type.
        std::memcpy(&p, r, sizeof p);
        return Format("(%s, %s, %s) object %d reserved %d selected %d", F(p.x).c_str(), F(p.y).c_str(),
                      F(p.z).c_str(), p.object, p.reserved, p.selected);
    }
    case kFaces: {
        FaceRecord f;
        std::memcpy(&f, r, sizeof f);
        return Format("(%d, %d, %d) flags 0x%x colour 0x%x", f.point[0], f.point[1], f.point[2],
                      static_cast<unsigned>(f.flags), static_cast<unsigned>(f.colour));
    }
    case kNormals: {
        NormalRecord n;
        std::memcpy(&n, r, sizeof n);
        return Format("(%s, %s, %s) reserved %d %d point %d", F(n.x).c_str(), F(n.y).c_str(), F(n.z).c_str(),
                      n.reserved0, n.reserved1, n.point);
    }
    case kDimensions: {
        DimensionRecord d;
        std::memcpy(&d, r, sizeof d);
        return Format("(%d, %d)", d.point[0], d.point[1]);
    }
    case kBindings: {
        BindingRecord b;
        std::memcpy(&b, r, sizeof b);
        return Format("reserved %d connection %d point %d", b.reserved, b.connection, b.point);
    }
    case kTextureFaces: {
        TextureFaceRecord t;
        std::memcpy(&t, r, sizeof t);
        return Format("reserved %d texture %d face %d uv (%d, %d) (%d, %d) (%d, %d)", t.reserved, t.texture, t.face,
                      t.uv[0][0], t.uv[0][1], t.uv[1][0], t.uv[1][1], t.uv[2][0], t.uv[2][1]);
    }
    case kTextureNames: {
        TextureNameRecord t;
        std::memcpy(&t, r, sizeof t);
        bool rest_zero = false;
        const std::string name = FieldText(t.name, sizeof t.name, rest_zero);
        return Format("reserved %d %d name \"%s\"%s", t.reserved[0], t.reserved[1], Quote(name).c_str(),
                      rest_zero ? "" : " (bytes after the name are not 0)");
    }
    case kObjects: {
        ObjectRecord o;
        std::memcpy(&o, r, sizeof o);
        bool rest_zero = false;
        const std::string name = FieldText(o.name, sizeof o.name, rest_zero);
        return Format("name \"%s\"%s", Quote(name).c_str(), rest_zero ? "" : " (bytes after the name are not 0)");
    }
    case kAnimations: {
        AnimationRecord a;
        std::memcpy(&a, r, sizeof a);
        bool rest_zero = false;
        const std::string name = FieldText(a.name, sizeof a.name, rest_zero);
        std::string s = Format("name \"%s\"%s frames %u fixed %u vertices %d reserved %d", Quote(name).c_str(),
                               rest_zero ? "" : " (bytes after the name are not 0)", a.frame_count, a.fixed,
                               a.vertex_count, a.reserved);
        // A negative count must not reach the product below, where the cast to size_t would make
        // it enormous.
        if (a.vertices != nullptr && a.vertex_count >= 0) {
            // Three floats for each vertex in each frame: 2 frames of 4 vertices make 24 floats,
            // 96 bytes. The one extra position that TakeAnimationBlocks expects at the end of the
            // block is left out of the hash.
            const std::size_t floats = std::size_t{a.frame_count} * static_cast<std::size_t>(a.vertex_count) * 3;
            s += Format(" block fnv %016" PRIx64, Fnv(a.vertices, floats * sizeof(float)));
        } else {
            s += " no vertex block";
        }
        // Only the presence of the block is told, not its address, which could differ from run to
        // run.
        s += a.extra != nullptr ? " extra block" : " no extra block";
        return s;
    }
    default:
        // Kinds without a case of their own, such as kConnections, are shown as raw bytes; an
        // unknown kind has size 0 and gives an empty text.
        return HexBytes(r, RecordSize(kind));
    }
}

// Whole tables up to this many records; larger ones as their first records and a hash.
constexpr std::size_t kFullDump = 48;
constexpr std::size_t kHeadDump = 12;

// A table of 48 records is printed whole, one of 49 as its first 12 and a hash line. An empty
// table prints nothing.
void DumpTable(unsigned kind, const unsigned char* data, std::size_t count) {
    const std::size_t size = RecordSize(kind);
    const std::size_t shown = count <= kFullDump ? count : kHeadDump;
    for (std::size_t i = 0; i < shown; ++i) Emit(Format("      %zu: %s", i, Describe(kind, data + i * size).c_str()));
    if (shown < count) {
        // The same start value as the default in Fnv; from here each record's result is the start
        // of the next.
        std::uint64_t h = 14695981039346656037ull;
        for (std::size_t i = 0; i < count; ++i) {
            // The hash runs over the described text, not the raw record, so pointers held in
            // animation records do not change it. The records already printed are hashed too.
            const std::string line = Describe(kind, data + i * size);
            h = Fnv(line.data(), line.size(), h);
        }
        Emit(Format("      ... %zu records in all, fnv of every record %016" PRIx64, count, h));
    }
}

}  // namespace

bool OpenTranscript(const std::string& path) {
    // Binary mode keeps line ends as a single '\n' on Windows too, and an existing file is
    // overwritten.
    g_transcript_file = std::fopen(path.c_str(), "wb");
    return g_transcript_file != nullptr;
}

void Emit(const std::string& line) {
    if (g_transcript_file != nullptr) {
        std::fputs(line.c_str(), g_transcript_file);
        std::fputc('\n', g_transcript_file);
        // Flushed line by line, so that what was written before a plug-in crashes is not lost in
        // the buffer.
        std::fflush(g_transcript_file);
    }
}

// Only records the failure under the current scenario's name and returns; the caller must leave by
// itself and must call Emit if the transcript is to show it.
void Fail(const std::string& what) { g_failures.push_back(g_scenario + ": " + what); }

// Hands `ok` back so that a caller can branch on the result it has just reported.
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

// Keeps any bytes on one line of printable ASCII. The backslash and the double quote are escaped
// as well, so the result can stand between quotes and be read back without doubt: a"b becomes
// a\x22b.
std::string Quote(const std::string& bytes) {
    std::string s;
    // Unsigned, so that a byte such as 0xE9 prints as e9 and is not sign-extended to ffffffe9.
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

// A result of 0 means that the kind is unknown; Get and Set refuse such a request before they
// divide or multiply by the size.
std::size_t RecordSize(unsigned kind) {
    switch (kind) {
    case kPoints: return sizeof(PointRecord);
    case kFaces: return sizeof(FaceRecord);
    case kNormals: return sizeof(NormalRecord);
    case kDimensions: return sizeof(DimensionRecord);
    case kConnections: return sizeof(ConnectionRecord);
    case kBindings: return sizeof(BindingRecord);
    case kTextureFaces: return sizeof(TextureFaceRecord);
    case kTextureNames: return sizeof(TextureNameRecord);
    case kObjects: return sizeof(ObjectRecord);
    case kAnimations: return sizeof(AnimationRecord);
    default: return 0;
    }
}

// Null for an unknown kind, so check RecordSize before passing the result to a %s.
const char* KindName(unsigned kind) {
    switch (kind) {
    case kPoints: return "points";
    case kFaces: return "faces";
    case kNormals: return "normals";
    case kDimensions: return "dimensions";
    case kConnections: return "connections";
    case kBindings: return "bindings";
    case kTextureFaces: return "texture faces";
    case kTextureNames: return "texture names";
    case kObjects: return "objects";
    case kAnimations: return "animations";
    default: return nullptr;
    }
}

// Loads and initialises a plug-in on first use and returns the same object afterwards. The map
// owns it, so the pointer stays valid when others are added. A failed load is not stored, and the
// next call tries again.
Plugin* GetPlugin(const std::string& name) {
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
    // All six symbols are looked up before giving up, so one run reports each missing one.
    bool complete = true;
    auto find = [&](auto& fn, const char* symbol) {
        // The cast takes its target type from the member passed in, so each symbol gets the
        // signature declared in Plugin.
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(ModuleSymbol(p->module, symbol));
        if (fn == nullptr) {
            Fail(name + " does not export " + symbol);
            complete = false;
        }
    };
    find(p->GetType, "GetType");
    find(p->GetInfo, "GetInfo");
    find(p->ReturnLabel, "ReturnLabel");
    find(p->InitWindow, "InitWindow");
    find(p->ReturnData, "ReturnData");
    find(p->ExecFunction, "ExecFunction");
    if (!complete) {
        Emit("load " + name + ": entry points missing");
        return nullptr;
    }
    // A host asks for the type and texts to place the plug-in before it hands over its window.
    (void)p->GetType();
    (void)p->GetInfo(0);
    (void)p->ReturnLabel(1);
    const int init = p->InitWindow(HostWindow());
    // Another result is recorded as a failure, but the plug-in is still kept and returned.
    Check(init == 1, name + ": InitWindow returned " + std::to_string(init));
    return loaded.emplace(name, std::move(p)).first->second.get();
}

Host& TheHost() {
    static Host host;
    return host;
}


// Back to an empty model with no refusal planned. The values 0 switch refusals off, because the
// first request is counted as 1 and message codes start at 1224. The state of a single run is
// reset by Run instead.
void Host::Clear() {
    animations_.Clear();
    tables_.clear();
    edit_mode = EDIT_MODE_POINTS;
    refuse_at = 0;
    refuse_code = 0;
    empty_as_null = false;
}

std::size_t Host::Count(Kind kind) const {
    auto it = tables_.find(kind);
    // Tables are stored as bytes, hence the division; one that was never set or asked for counts
    // as empty.
    return it == tables_.end() ? 0 : it->second.size() / RecordSize(kind);
}

// Runs the plug-in once and checks what it leaves behind. The plug-in gets `argument`, while the
// transcript shows `shown_argument`, so the two may differ.
int Host::Run(Plugin& plugin, const char* argument, const std::string& shown_argument) {
    Emit("run " + plugin.name + (shown_argument.empty() ? "" : " " + shown_argument));
    // Set for the length of ExecFunction only: Handle uses it to find whose ReturnData to call and
    // to report messages sent outside a run.
    running_ = &plugin;
    requests_ = 0;
    refused_ = false;
    codes_.clear();
    // Both results are dropped here so that the counts taken after the call belong to this run
    // alone.
    TakeUnreleasedAnswers();
    TakeRefusedReleases();
    const int result = plugin.ExecFunction(argument);
    running_ = nullptr;
    const std::size_t unreleased = TakeUnreleasedAnswers();
    Check(unreleased == 0, Format("%zu arrays the host delivered were not released", unreleased));
    const std::size_t refused = TakeRefusedReleases();
    Check(refused == 0, Format("%zu releases of blocks that are not the shared heap's", refused));
    Emit("  = " + std::to_string(result));
    // A refused run may leave faces that point at points it never delivered.
    if (!refused_) CheckInvariants();
    return result;
}

// Returns -1 for a message that is no request, 0 for a refused one and 1 for one that was served.
LRESULT Host::Handle(UINT message, WPARAM first, LPARAM second) {
    if (message < 1224 || message > 1248) return -1;  // not a request: default handling
    if (running_ == nullptr) {
        Fail(Format("message %u outside a run", message));
        return 0;
    }
    // Counted before the comparison below, so refuse_at is 1-based: 3 refuses the third request of
    // the run.
    ++requests_;
    codes_.push_back(message);
    // refused_ is set further down, so the refused request itself is not reported here, only those
    // that follow it.
    if (refused_) Fail(Format("message %u sent after a refused request", message));
    if (requests_ == refuse_at || message == refuse_code) {
        Emit(Format("  > %u refused", message));
        refused_ = true;
        return 0;
    }
    // Must come before the odd/even test: 1224 is even and would otherwise be taken for a set
    // request.
    if (message == HM_COMMAND) {
        Check(second == 0, Format("1224 with second parameter %ld", static_cast<long>(second)));
        if (first == HC_GETEDITMODE) {
            // The plug-in gets a pointer to this member copy, which outlives the call and keeps
            // its writes away from edit_mode. Unlike the arrays in Get, it is not allocated from
            // the shared heap.
            edit_mode_answer_ = edit_mode;
            Emit(Format("  > 1224 101: edit mode %d", edit_mode));
            running_->ReturnData(&edit_mode_answer_, 1);
            return 1;
        }
        if (first == HC_IMPORTDONE) {
            Emit("  > 1224 113: import done");
            return 1;
        }
        Fail(Format("1224 with unknown command %lu", static_cast<unsigned long>(first)));
        Emit(Format("  > 1224 %lu: unknown command, refused", static_cast<unsigned long>(first)));
        return 0;
    }
    // Odd codes read a table and even ones write it. A get code is the table's kind itself, a set
    // code is the kind plus one: 1226 writes what 1225 reads.
    if ((message & 1u) != 0) return Get(message);
    return Set(message, first, second);
}

LRESULT Host::Get(unsigned code) {
    const std::size_t size = RecordSize(code);
    // A table the host has no get request for (texture names, objects, animations).
    if (size == 0 || code == kTextureNames || code == kObjects || code == kAnimations) {
        Fail(Format("get request %u that no host answers", code));
        Emit(Format("  > %u: no such get request, refused", code));
        return 0;
    }
    const auto& table = tables_[code];
    const std::size_t count = table.size() / size;
    void* block = nullptr;
    // An empty table can be delivered in two ways, as a block of size 0 or, with empty_as_null, as
    // a null pointer, so that plug-ins can be tried with both.
    if (count > 0 || !empty_as_null) {
        // The plug-in receives its own copy and has to release it; Run reports the ones it did
        // not.
        block = SharedAlloc(table.size());
        if (block == nullptr) {
            Fail("out of memory");
            return 0;
        }
        if (!table.empty()) std::memcpy(block, table.data(), table.size());
    }
    Emit(Format("  > %u get %s: %zu records%s", code, KindName(code), count,
                block == nullptr ? " (null pointer)" : ""));
    // The data arrives through this callback before the send returns; the 1 returned afterwards
    // only says that the request was served.
    running_->ReturnData(block, static_cast<int>(count));
    return 1;
}

LRESULT Host::Set(unsigned code, WPARAM first, LPARAM second) {
    const unsigned kind = code - 1;
    const std::size_t size = RecordSize(kind);
    if (size == 0 || kind == kConnections) {
        Fail(Format("set request %u that no host takes", code));
        Emit(Format("  > %u: no such set request, refused", code));
        return 0;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(first);
    const long count = static_cast<long>(second);
    // A null pointer is accepted with a count of 0, which empties the table.
    if (count < 0 || (count > 0 && data == nullptr)) {
        Fail(Format("set %u with %ld records at %p", code, count, static_cast<const void*>(data)));
        Emit(Format("  > %u set %s: malformed (%ld records), refused", code, KindName(kind), count));
        return 0;
    }
    Emit(Format("  > %u set %s: %ld records", code, KindName(kind), count));
    DumpTable(kind, data, static_cast<std::size_t>(count));
    auto& table = tables_[kind];
    // Replaces the whole table, never appends. The bytes are copied, so the host does not depend
    // on the plug-in's array after the send.
    table.assign(data, data + static_cast<std::size_t>(count) * size);
    // Animation records hold pointers, so copying their bytes is not enough: the blocks they point
    // at change owner as well.
    if (kind == kAnimations) TakeAnimationBlocks(data, static_cast<std::size_t>(count));
    return 1;
}

// The vertex and extra blocks of the animation table pass to the host with the set; the
// reference host's animation table owns them from then on. Blocks that do not come from
// the shared heap are reported and left alone, since freeing them there would corrupt it.
void Host::TakeAnimationBlocks(const unsigned char* data, std::size_t count) {
    std::vector<AnimationRecord> records(count);
    if (count > 0) std::memcpy(records.data(), data, count * sizeof(AnimationRecord));
    bool all_shared = true;
    for (const auto& a : records) {
        // One position more than frames times vertices: 2 frames of 4 vertices need 9 positions,
        // 108 bytes at 12 each.
        const std::size_t positions = std::size_t{a.frame_count} * static_cast<std::size_t>(a.vertex_count) + 1;
        bool rest_zero = false;
        const std::string name = FieldText(a.name, sizeof a.name, rest_zero);
        for (const void* block : {static_cast<const void*>(a.vertices), static_cast<const void*>(a.extra)}) {
            if (block == nullptr) {
                // A missing block is a failure but does not clear all_shared, so the table can
                // still be taken over.
                Fail("animation \"" + Quote(name) + "\" without a block");
                continue;
            }
            if (!Check(IsSharedBlock(block), "animation \"" + Quote(name) + "\": block not from the shared heap")) {
                all_shared = false;
                continue;
            }
            const std::size_t need = block == a.vertices ? positions * 12 : 12;
            const std::size_t have = SharedBlockSize(block);
            // A reported size of 0 passes without a comparison.
            Check(have == 0 || have >= need, Format("animation block of %zu bytes, %zu needed", have, need));
        }
    }
    // All or nothing: a single block from elsewhere keeps the whole table out of animations_,
    // including its good blocks. The record bytes stored by Set remain in tables_ either way.
    if (all_shared) {
        animations_.Replace(records.data(), records.size());
    } else {
        animations_.Clear();
    }
}

// Copies the stored bytes into typed tables for the host library's check. The animation table is
// not part of it.
void Host::CheckInvariants() {
    host::Tables t;
    t.points = Table<PointRecord>(kPoints);
    t.faces = Table<FaceRecord>(kFaces);
    t.normals = Table<NormalRecord>(kNormals);
    t.dimensions = Table<DimensionRecord>(kDimensions);
    t.connections = Table<ConnectionRecord>(kConnections);
    t.bindings = Table<BindingRecord>(kBindings);
    t.texture_faces = Table<TextureFaceRecord>(kTextureFaces);
    t.texture_names = Table<TextureNameRecord>(kTextureNames);
    t.objects = Table<ObjectRecord>(kObjects);
    // The qualified name picks the library's function; unqualified, it would find this member.
    for (const auto& broken : host::CheckInvariants(t)) {
        Emit("  invariant broken: " + broken);
        Fail("invariant broken: " + broken);
    }
}

}  // namespace vexo::harness
