// The harness's host: a model of one table per record kind and the answer to every
// request, as a host must give it, with a transcript line for each request.
#pragma once

#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "harness.hpp"
#include "vexo_host/model.hpp"
#include "vexo_plugin/messages.hpp"
#include "vexo_plugin/records.hpp"

namespace vexo::harness {

// The transcript both platforms must write identically, and the failures of the checks.
// Lines also go to `path` as they are written, so a run that crashes shows how far it got.
bool OpenTranscript(const std::string& path);
void Emit(const std::string& line);
void Fail(const std::string& what);
bool Check(bool ok, const std::string& what);
const std::vector<std::string>& Failures();
void BeginScenario(const std::string& name);

// Printable ASCII as it is, every other byte as \xNN: exact and readable in a diff.
std::string Quote(const char* text);
std::string Quote(const std::string& bytes);

// One loaded plug-in and its six entry points.
struct Plugin {
    std::string name;
    void* module = nullptr;
    int (*GetType)() = nullptr;
    const char* (*GetInfo)(int) = nullptr;
    const char* (*ReturnLabel)(int) = nullptr;
    int (*InitWindow)(HWND) = nullptr;
    int (*ReturnData)(void*, int) = nullptr;
    int (*ExecFunction)(const char*) = nullptr;
};

// Loads the plug-in once (InitWindow with the host window right after loading) and keeps
// it loaded; null, with a failure reported, when it is missing or lacks an entry point.
Plugin* GetPlugin(const std::string& name);

// Table keys: the get code of the kind (odd), also for kinds the host has no get for.
enum Kind : unsigned {
    kPoints = 1225,
    kFaces = 1227,
    kNormals = 1229,
    kDimensions = 1231,
    kConnections = 1233,
    kBindings = 1237,
    kTextureFaces = 1239,
    kTextureNames = 1243,
    kObjects = 1245,
    kAnimations = 1247,
};

class Host {
public:
    // Everything the scenario may set before a run.
    int edit_mode = EDIT_MODE_POINTS;
    int refuse_at = 0;       // refuse the n-th request of the run (1-based); 0: none
    unsigned refuse_code = 0;  // refuse the first request with this code; 0: none
    bool empty_as_null = false;  // answer empty tables with a null pointer

    // Empties every table (and frees the animation blocks the host owns).
    void Clear();

    template <class Record>
    void Put(Kind kind, const std::vector<Record>& records) {
        auto& t = tables_[kind];
        t.resize(records.size() * sizeof(Record));
        if (!t.empty()) std::memcpy(t.data(), records.data(), t.size());
    }
    template <class Record>
    std::vector<Record> Table(Kind kind) const {
        std::vector<Record> out;
        auto it = tables_.find(kind);
        if (it == tables_.end()) return out;
        out.resize(it->second.size() / sizeof(Record));
        if (!out.empty()) std::memcpy(out.data(), it->second.data(), out.size() * sizeof(Record));
        return out;
    }
    std::size_t Count(Kind kind) const;

    // One ExecFunction call, with transcript lines for the run, its requests and its result.
    int Run(Plugin& plugin, const char* argument, const std::string& shown_argument = "");

    // The codes the last run sent, in order.
    const std::vector<unsigned>& Codes() const { return codes_; }

    LRESULT Handle(UINT message, WPARAM first, LPARAM second);

private:
    LRESULT Get(unsigned code);
    LRESULT Set(unsigned code, WPARAM first, LPARAM second);
    void TakeAnimationBlocks(const unsigned char* data, std::size_t count);
    void CheckInvariants();

    std::map<unsigned, std::vector<unsigned char>> tables_;
    Plugin* running_ = nullptr;
    int requests_ = 0;
    bool refused_ = false;
    int edit_mode_answer_ = 0;
    std::vector<unsigned> codes_;
    host::AnimationTable animations_;
};

Host& TheHost();

// Record size of a kind in this build.
std::size_t RecordSize(unsigned kind);
const char* KindName(unsigned kind);

}  // namespace vexo::harness
