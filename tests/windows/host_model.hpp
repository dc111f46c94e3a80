// The harness's host: the host core answering every request, with a transcript line for
// each request and the transcript itself.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <string>
#include <vector>

#include "harness.hpp"
#include "vexo_host/core.hpp"
#include "vexo_host/model.hpp"
#include "vexo_plugin/messages.hpp"
#include "vexo_plugin/record_catalogue.hpp"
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
    host::EntryPoints entry;
};

// Loads the plug-in once (InitWindow with the host window right after loading) and keeps
// it loaded; null, with a failure reported, when it is missing or lacks an entry point.
Plugin* GetPlugin(const std::string& name);

// The host core with a transcript line for every request and the checks a scripted run
// makes on top: no request outside a run or after a refusal, blocks from the shared heap.
class Host {
public:
    // Everything the scenario may set before a run.
    int refuse_at = 0;           // refuse the n-th request of the run (1-based); 0: none
    unsigned refuse_code = 0;    // refuse every request with this code; 0: none
    bool empty_as_null = false;  // answer empty tables with a null pointer

    Host();

    host::Model& model() noexcept { return core_.model(); }

    // Empties every table (and frees the animation blocks the host owns), clears the settings.
    void Clear();

    template <class Record>
    void Put(const std::vector<Record>& records) {
        host::TableOf<Record>(core_.model()) = records;
    }
    template <class Record>
    const std::vector<Record>& Table() const {
        return host::TableOf<Record>(core_.model());
    }
    template <class Record>
    std::size_t Count() const {
        if constexpr (std::is_same_v<Record, AnimationRecord>) {
            return core_.model().animations.size();
        } else {
            return Table<Record>().size();
        }
    }

    // One ExecFunction call, with transcript lines for the run, its requests and its result.
    int Run(Plugin& plugin, const char* argument, const std::string& shown_argument = "");

    // The codes the last run sent, in order.
    std::vector<unsigned> Codes() const;

    // Every message of the host window; -1 for those that are not requests.
    LRESULT Handle(UINT message, WPARAM first, LPARAM second);

private:
    void CheckAnimationBlocks(const AnimationRecord* records, long count);
    void Transcribe(const host::Request& request);

    host::Core core_;
    host::RunResult log_;
    bool running_ = false;
};

Host& TheHost();

}  // namespace vexo::harness
