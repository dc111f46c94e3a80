// The host link: the one seam through which a running plug-in talks to the host.
//
// Every request is one SendMessageA to the window InitWindow stored. A get request is
// answered inside the send: the host calls ReturnData with a new array and its count
// before the send returns; the link copies that pair at once, so the next request cannot
// disturb it. The delivered pair is cleared before every send, so a host that returns
// non-zero without calling ReturnData never hands the plug-in a pointer from an earlier
// request: such a request counts as refused.
//
// Failures are exceptions: a refused or unanswered request throws RequestRefused, a table
// that cannot be built throws std::bad_alloc. The frame's ExecFunction catches both,
// shows "error executing dll function" and returns 0 (vexo_plugin/frame.hpp). Nothing is sent
// after the throw.
//
// All calls run on the host's thread inside ExecFunction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "vexo_plugin/messages.hpp"
#include "vexo_plugin/record_catalogue.hpp"
#include "vexo_plugin/records.hpp"
#include "vexo_plugin/shared_heap.hpp"
#include "vexo_plugin/win32.hpp"

namespace vexo::plugin {

class RecordArray;

// A request the host refused (the send returned 0) or did not answer (no ReturnData
// during a get request), or an answer that cannot be a table (negative count, null
// pointer with records).
class RequestRefused : public std::runtime_error {
public:
    RequestRefused(unsigned code, const char* why) : std::runtime_error(why), code_(code) {}
    unsigned code() const noexcept { return code_; }

private:
    unsigned code_;
};

// A table delivered by a get request, owned by the plug-in: released through shared_free
// when this object dies (at the end of the run, at the latest) or on release(). May be
// read and changed in place. Move-only.
template <class Record>
class Received {
public:
    Received() = default;
    Received(Record* data, int count) noexcept : data_(data), count_(count) {}
    Received(Received&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), count_(std::exchange(other.count_, 0)) {}
    Received& operator=(Received&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }
    Received(const Received&) = delete;
    Received& operator=(const Received&) = delete;
    ~Received() { release(); }

    // Null or an empty block when count() is 0.
    Record* data() noexcept { return data_; }
    const Record* data() const noexcept { return data_; }
    int count() const noexcept { return count_; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(count_); }
    bool empty() const noexcept { return count_ == 0; }
    Record& operator[](std::size_t i) noexcept { return data_[i]; }
    const Record& operator[](std::size_t i) const noexcept { return data_[i]; }
    Record* begin() noexcept { return data_; }
    Record* end() noexcept { return data_ + count_; }
    const Record* begin() const noexcept { return data_; }
    const Record* end() const noexcept { return data_ + count_; }
    std::span<Record> span() noexcept { return {data_, size()}; }
    std::span<const Record> span() const noexcept { return {data_, size()}; }

    // Frees the array now; the object is then empty.
    void release() noexcept {
        shared_free(data_);
        data_ = nullptr;
        count_ = 0;
    }

private:
    Record* data_ = nullptr;
    int count_ = 0;
};

// What ReturnData delivered for one request.
struct Delivery {
    void* data;
    int count;
};

class HostLink {
public:
    HostLink() = default;
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    // The window InitWindow stored: the owner of the few message boxes that have one.
    HWND window() const noexcept;

    // Sends one message; returns the host's non-zero result, throws RequestRefused on 0.
    LRESULT Send(unsigned code, WPARAM first, LPARAM second);

    // Sends a request that the host answers through ReturnData and returns the pair
    // delivered during this send (copied at once). Throws RequestRefused when the send
    // returns 0 or ReturnData was not called during it.
    Delivery Request(unsigned code, WPARAM first = 0, LPARAM second = 0);

    // Get request for a whole table (1225, 1227, 1229, 1231, 1233, 1237, 1239). The count
    // may be 0. Throws RequestRefused also for a negative count or a null pointer with
    // records (the delivered block, if any, is released first).
    template <class Record>
    Received<Record> Get() {
        static_assert(RecordInfo<Record>::get != 0, "the host has no get request for this record");
        const Delivery d = GetTable(RecordInfo<Record>::get);
        return Received<Record>(static_cast<Record*>(d.data), d.count);
    }

    // 1224 with 101: the host's current edit mode (vexo::EDIT_MODE_POINTS = points mode).
    // The integer stays the host's; only its value is kept.
    int GetEditMode();

    // Set request: hands over a complete table (address of the first record, count).
    // The host has copied it when this returns. Throws RequestRefused on refusal, and
    // std::length_error for more records than an int counts.
    template <class Record>
    void Set(std::span<const Record> records) {
        static_assert(RecordInfo<Record>::set != 0, "the host has no set request for this record");
        SetTable(RecordInfo<Record>::set, records.data(), records.size());
    }
    template <class Record>
    void Set(const std::vector<Record>& records) {
        Set(std::span<const Record>(records));
    }

    // Set request for the table a RecordArray built; the code follows from its kind
    // (1 points, 2 faces, 16 objects, 256 bindings, 512 texture names, 1024 texture
    // faces, 2048 animations). An array without storage (bad kind, failed allocation)
    // throws std::bad_alloc before anything is sent; a kind no request carries throws
    // std::logic_error.
    void Set(const RecordArray& array);

    // 1224 with 113: tells the host an import is complete. No answer is expected.
    void ImportDone();

private:
    Delivery GetTable(unsigned code);
    void SetTable(unsigned code, const void* first, std::size_t count);
};

// MessageBoxA with the arguments in the order the texts are usually read.
int ShowMessage(const char* text, const char* caption, UINT style, HWND owner = nullptr) noexcept;

// The shared messages of the tools, exact texts and styles:
// "error executing dll function": no owner, null caption (the system's default), MB_OK.
void ShowFailure() noexcept;
// "Модель не содержит граней", caption "Edge Splitter", information icon, no owner
// (the tools then return 1 and send nothing more).
void ShowNoFaces() noexcept;
// "Переведите программу в режим точек и выделите необходимые для разбиения ребра!",
// caption "Edge Splitter", error icon, no owner (the tools then return 0).
void ShowWrongEditMode() noexcept;

}  // namespace vexo::plugin
