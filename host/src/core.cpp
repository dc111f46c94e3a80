// The platform-independent host: answers the requests of a running plug-in inside the send.
#include "vexo_host/core.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <limits>
#include <type_traits>

#include "vexo_plugin/record_catalogue.hpp"
#include "vexo_plugin/shared_heap.hpp"

namespace vexo::host {

namespace {

constexpr LRESULT kAccepted = 1;
constexpr LRESULT kRefused = 0;

void* SharedAlloc(std::size_t bytes) { return shared_alloc(bytes); }
void SharedFree(void* block) { shared_free(block); }

// Whether every block the records point to comes from the allocator.
bool BlocksOwned(const SharedAllocator& allocator, const AnimationRecord* records, std::size_t count) {
    if (allocator.owns == nullptr) return true;
    for (std::size_t i = 0; i < count; ++i) {
        for (const void* block : {static_cast<const void*>(records[i].vertices), static_cast<const void*>(records[i].extra)}) {
            if (block != nullptr && !allocator.owns(block)) return false;
        }
    }
    return true;
}

// The bit of a record type's table in Core::arrived_: its position in ForEachRecord.
template <class Record>
constexpr unsigned TableBit() {
    unsigned bit = 0, position = 0;
    ForEachRecord([&](auto tag) {
        if (std::is_same_v<typename decltype(tag)::type, Record>) bit = 1u << position;
        ++position;
    });
    return bit;
}

// Replaces `table` with `count` records, copied block by block, each block summarised
// just before its copy, so that a large table is read from memory once for both (the
// summary's plain loads bring the block in; the copy then reads it from the first-level
// cache, which measures faster than summarising the block after the copy). The previous
// table's storage is reused when it is large enough; otherwise the new storage is
// allocated before the old is dropped, so that a failed allocation leaves the table as it
// was.
template <class Record>
IndexNeeds CopyIn(std::vector<Record>& table, const Record* records, std::size_t count) {
    constexpr std::size_t kBlock = std::max<std::size_t>(1, 4096 / sizeof(Record));
    std::vector<Record> larger;
    const bool fits = count <= table.capacity();
    if (!fits) larger.reserve(count);
    std::vector<Record>& target = fits ? table : larger;
    target.clear();
    IndexNeeds needs;
    for (std::size_t first = 0; first < count; first += kBlock) {
        const std::span<const Record> block(records + first, std::min(kBlock, count - first));
        needs.Merge(NeedsOf(block));
        target.insert(target.end(), block.begin(), block.end());
    }
    if (!fits) table.swap(larger);
    return needs;
}

}  // namespace

Core::Core() : allocator_{&SharedAlloc, &SharedFree, nullptr} {}

void Core::RefuseCode(unsigned code, std::optional<WPARAM> command) { refuse_codes_.emplace_back(code, command); }

void Core::ClearRefusals() noexcept {
    refuse_number_ = 0;
    refuse_codes_.clear();
}

void Core::BeginRun(ReturnDataFn return_data, RunResult& log) {
    return_data_ = return_data;
    log_ = &log;
    arrived_ = 0;
    arrived_needs_ = {};
}

void Core::EndRun() {
    RunResult* log = log_;
    return_data_ = nullptr;
    log_ = nullptr;
    if (log == nullptr) return;
    IndexNeeds needs = arrived_needs_;
    ForEachRecord([&](auto tag) {
        using Record = typename decltype(tag)::type;
        if constexpr (!std::is_same_v<Record, AnimationRecord>) {
            if ((arrived_ & TableBit<Record>()) == 0) needs.Merge(NeedsOf(std::span<const Record>(TableOf<Record>(model_))));
        }
    });
    // Sound tables, the common case, are not read again; otherwise the checker names
    // every violation.
    log->violations = needs.MetBy(model_) ? std::vector<std::string>{} : CheckInvariants(model_);
}

bool Core::RefusedOnPurpose(UINT message, WPARAM first) const {
    if (refuse_number_ > 0 && static_cast<int>(log_->requests.size()) == refuse_number_) return true;
    for (const auto& [code, command] : refuse_codes_) {
        if (code == message && (!command || *command == first)) return true;
    }
    return false;
}

LRESULT Core::Handle(UINT message, WPARAM first, LPARAM second) noexcept {
    // Requests come only from the plug-in that is running.
    if (log_ == nullptr || return_data_ == nullptr) return kRefused;
    try {
        log_->requests.push_back(Request{message, first, second, -1, false});
        // The log may grow while the plug-in is called back; the entry is found by index.
        const std::size_t index = log_->requests.size() - 1;
        Request request = log_->requests[index];
        const LRESULT answer = Answer(message, first, second, request);
        request.refused = answer == kRefused;
        if (request.refused && request.refusal == Refusal::kNone) request.refusal = Refusal::kUnknown;
        log_->requests[index] = request;
        return answer;
    } catch (...) {
        // Nothing may unwind through the plug-in; a request the host cannot serve is refused.
        if (!log_->requests.empty()) {
            log_->requests.back().refused = true;
            log_->requests.back().refusal = Refusal::kNoMemory;
        }
        return kRefused;
    }
}

LRESULT Core::Answer(UINT message, WPARAM first, LPARAM second, Request& request) {
    if (RefusedOnPurpose(message, first)) {
        request.refusal = Refusal::kOnPurpose;
        return kRefused;
    }
    if (message == HM_COMMAND) {
        if (first == static_cast<WPARAM>(HC_GETEDITMODE)) {
            edit_mode_answer_ = model_.edit_mode;
            return_data_(&edit_mode_answer_, 1);
            return kAccepted;
        }
        if (first == static_cast<WPARAM>(HC_IMPORTDONE)) {
            log_->import_done = true;
            return kAccepted;
        }
        return kRefused;
    }
    if (IsGetRequest(message)) return AnswerGet(message, request);
    return AcceptSet(message, first, second, request);
}

LRESULT Core::AnswerGet(UINT message, Request& request) {
    void* block = nullptr;
    int count = 0;
    Refusal refusal = Refusal::kNone;
    VisitRecordOfCode(message, [&](auto tag) {
        using Record = typename decltype(tag)::type;
        // Animations have no get request; the branch keeps the visit compiling.
        if constexpr (!std::is_same_v<Record, AnimationRecord>) {
            const std::vector<Record>& table = TableOf<Record>(model_);
            if (table.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
                refusal = Refusal::kNoMemory;
                return;
            }
            count = static_cast<int>(table.size());
            if (table.empty() && empty_as_null_) return;
            block = allocator_.allocate(table.size() * sizeof(Record));
            if (block == nullptr) {
                refusal = Refusal::kNoMemory;
                return;
            }
            if (!table.empty()) std::memcpy(block, table.data(), table.size() * sizeof(Record));
        }
    });
    if (refusal != Refusal::kNone) {
        request.refusal = refusal;
        return kRefused;
    }
    request.count = count;
    if (skip_return_data_ == message) {
        allocator_.free(block);
        return kAccepted;
    }
    return_data_(block, count);
    return kAccepted;
}

LRESULT Core::AcceptSet(UINT message, WPARAM first, LPARAM second, Request& request) {
    const auto* data = reinterpret_cast<const void*>(first);
    if (message % 2 != 0 || TableNameOfCode(message) == nullptr) return kRefused;
    if (second < 0 || (second > 0 && data == nullptr)) {
        request.refusal = Refusal::kMalformed;
        return kRefused;
    }
    const auto count = static_cast<std::size_t>(second);
    if (message == HM_SETANIMATIONS) {
        const auto* records = static_cast<const AnimationRecord*>(data);
        if (!BlocksOwned(allocator_, records, count)) {
            request.refusal = Refusal::kMalformed;
            return kRefused;
        }
        model_.animations.Replace(records, count);
    } else {
        VisitRecordOfCode(message, [&](auto tag) {
            using Record = typename decltype(tag)::type;
            if constexpr (!std::is_same_v<Record, AnimationRecord>) {
                arrived_needs_.Merge(CopyIn(TableOf<Record>(model_), static_cast<const Record*>(data), count));
                arrived_ |= TableBit<Record>();
            }
        });
    }
    request.count = static_cast<int>(second);
    return kAccepted;
}

bool FindEntryPoints(void* module, void* (*symbol)(void*, const char*), EntryPoints& out, std::string& missing) {
    bool complete = true;
    const auto find = [&](auto& fn, const char* name) {
        void* address = complete ? symbol(module, name) : nullptr;
        if (address == nullptr) {
            if (complete) missing = name;
            complete = false;
            return;
        }
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(address);
    };
    find(out.GetType, "GetType");
    find(out.GetInfo, "GetInfo");
    find(out.ReturnLabel, "ReturnLabel");
    find(out.InitWindow, "InitWindow");
    find(out.ReturnData, "ReturnData");
    find(out.ExecFunction, "ExecFunction");
    return complete;
}

}  // namespace vexo::host
