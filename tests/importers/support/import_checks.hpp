// Checks every importer test makes through the reference host: a file the importer
// cannot use, and a host that refuses one request of the run.
#pragma once

#include "temp_file.hpp"
#include "vexo_test/harness.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexo::test {

// Something the user already had, which a failed import must leave alone.
inline Tables ExistingTables() {
    Tables t;
    t.points = {{1, 2, 3, 0, 0, 0}, {4, 5, 6, 0, 0, 1}, {7, 8, 9, 0, 0, 0}};
    t.faces = {{{0, 1, 2}, 0x50C1, 0x9B9B9B}};
    return t;
}

// Runs the plug-in of `s` on `path` over `existing`, the tables the user already had: the
// import succeeds with exactly `requests`. Returns the run for further checks.
inline RunResult ExpectImportOver(Session& s, const char* path, const Tables& existing,
                                  const std::vector<Req>& requests) {
    static_cast<Tables&>(s.model()) = existing;
    RunResult run = s.Run(path);
    EXPECT_EQ(run.result, 1);
    ExpectRequests(run, requests);
    return run;
}

// The record count of each request of `run`, in order.
inline void ExpectRequestCounts(const RunResult& run, const std::vector<int>& counts) {
    for (std::size_t i = 0; i < run.requests.size() && i < counts.size(); ++i) {
        EXPECT_EQ(run.requests[i].count, counts[i]) << i;
    }
}

// The run ends with result 0, exactly `box`, nothing sent, and the user's tables (and
// animations) as they were.
inline void ExpectLoadError(const char* plugin, const char* path, const Box& box, const Tables& existing) {
    Session s(plugin);
    ASSERT_TRUE(s.loaded());
    static_cast<Tables&>(s.model()) = existing;
    const RunResult run = s.Run(path);
    EXPECT_EQ(run.result, 0);
    ExpectRequests(run, {});
    ExpectBoxes(run, {box}, s.host().window());
    ExpectTablesEqual(s.model(), existing);
    EXPECT_EQ(s.model().animations.size(), 0u);
}

// A file the importer cannot use: what is wrong with it, and its bytes.
struct BadFile {
    const char* what;
    std::vector<std::uint8_t> bytes;
};

// ExpectLoadError for each of `files` (written as "bad<extension>"), then for a path that
// does not exist, a null path and a folder.
inline void ExpectLoadErrors(const char* plugin, const std::string& extension, const Box& box, const Tables& existing,
                             const std::vector<BadFile>& files) {
    for (const BadFile& f : files) {
        SCOPED_TRACE(f.what);
        TempFile file("bad" + extension, f.bytes);
        ExpectLoadError(plugin, file.path(), box, existing);
    }
    ExpectLoadError(plugin, ("/nonexistent/folder/model" + extension).c_str(), box, existing);
    ExpectLoadError(plugin, nullptr, box, existing);
    // A folder opens as a stream on some systems but reads as nothing.
    ExpectLoadError(plugin, ::testing::TempDir().c_str(), box, existing);
}

// Refuses request n = 1, 2, ... of `all` in turn: each run sends the requests up to the
// refused one and nothing after, shows the failure box and returns 0. `after(n, model)`
// checks what the host holds afterwards.
inline void ExpectEachRefusalEndsTheRun(const char* plugin, const char* path, const std::vector<Req>& all,
                                        const std::function<void(std::size_t, const Model&)>& after = {}) {
    for (std::size_t n = 1; n <= all.size(); ++n) {
        SCOPED_TRACE("refused request " + std::to_string(n));
        Session s(plugin);
        ASSERT_TRUE(s.loaded());
        s.host().RefuseRequestNumber(static_cast<int>(n));
        // Tables sent before the refusal stay delivered, so the host may be left mid-import:
        // the invariants between tables are not asked for here.
        const RunResult run = s.host().Run(s.plugin(), path);
        EXPECT_EQ(run.result, 0);
        ExpectRequests(run, std::vector<Req>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)));
        ASSERT_EQ(run.requests.size(), n);
        EXPECT_TRUE(run.requests.back().refused);
        ExpectBoxes(run, {FailureBox()}, s.host().window());
        if (after) after(n, s.model());
    }
}

}  // namespace vexo::test
