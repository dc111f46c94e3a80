// The splitters' further exports, looked up by name in the built libraries as a host or
// script would: present, meaningful outside a run, and the soft splitter's vector helpers
// with their exact single-precision results.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "splitcore/smooth.hpp"
#include "vexo_test/harness.hpp"

namespace vexo {
namespace {

class Library {
public:
    explicit Library(const std::string& deliverable)
        : handle_(dlopen(test::PluginPath(deliverable).c_str(), RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(handle_, nullptr) << dlerror();
    }
    ~Library() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    template <class Fn>
    Fn* Find(const char* name) const {
        void* symbol = handle_ == nullptr ? nullptr : dlsym(handle_, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Fn*>(symbol);
    }

private:
    void* handle_;
};

TEST(SplitterExports, LookupsExistAndFindNothingOutsideARun) {
    for (const char* deliverable : {"EdgeSplitter", "SoftSplitter"}) {
        SCOPED_TRACE(deliverable);
        Library lib(deliverable);
        auto* add_new_point = lib.Find<int(int, int)>("AddNewPoint");
        auto* find_normal = lib.Find<int(int)>("FindNormal");
        auto* find_tex_connect = lib.Find<int(int)>("FindTexConnect");
        auto* find_connect = lib.Find<int(int)>("FindConnect");
        auto* add_tex_connect = lib.Find<void(int, int, int, int, int)>("AddTexConnect");
        ASSERT_TRUE(add_new_point && find_normal && find_tex_connect && find_connect && add_tex_connect);
        EXPECT_EQ(add_new_point(0, 1), -1);
        EXPECT_EQ(find_normal(0), -1);
        EXPECT_EQ(find_tex_connect(0), -1);
        EXPECT_EQ(find_connect(0), -1);
        add_tex_connect(0, 0, 0, 1, 2);  // no run, no tables: nothing happens
    }
}

TEST(SoftSplitterExports, VectorHelpers) {
    Library lib("SoftSplitter");
    auto* normalize = lib.Find<void(float*)>("Normalize");
    auto* set_quaternion = lib.Find<void(float*, float, float, float, float)>("SetQuanterion");
    auto* qua_to_matrix = lib.Find<float*(float, float, float, float)>("QuaToMatrix");
    auto* mul_vector = lib.Find<void(smooth::Matrix3, float*)>("MulVector");
    ASSERT_TRUE(normalize && set_quaternion && qua_to_matrix && mul_vector);

    float v[3] = {3, 0, 4};
    normalize(v);
    EXPECT_EQ(v[0], 0.6f);
    EXPECT_EQ(v[2], 0.8f);

    float q[4] = {};
    set_quaternion(q, static_cast<float>(M_PI), 0, 0, 2);  // half a turn about z
    EXPECT_NEAR(q[0], 0.0f, 1e-7f);
    EXPECT_EQ(q[1], 0.0f);
    EXPECT_EQ(q[2], 0.0f);
    EXPECT_EQ(q[3], 1.0f);

    // One static matrix, overwritten by every call.
    float* identity = qua_to_matrix(1, 0, 0, 0);
    EXPECT_EQ(identity[0], 1.0f);
    EXPECT_EQ(identity[1], 0.0f);
    float* turned = qua_to_matrix(q[0], q[1], q[2], q[3]);
    EXPECT_EQ(turned, identity);
    EXPECT_NEAR(turned[0], -1.0f, 1e-6f);
    EXPECT_NEAR(turned[4], -1.0f, 1e-6f);
    EXPECT_NEAR(turned[8], 1.0f, 1e-6f);

    // Values where the row formula and the plain product round differently.
    const smooth::Matrix3 m{{-0.5884764790534973f, 0.3483060300350189f, -0.13409975171089172f, -0.6117627024650574f,
                             -0.7911515831947327f, 0.3319150507450104f, -0.4078546464443207f,
                             -0.00040015552076511085f, -0.34930869936943054f}};
    float w[3] = {2.229728937149048f, 2.3980696201324463f, -2.891442060470581f};
    mul_vector(m, w);
    EXPECT_EQ(w[0], -0.08913946151733398f);
    EXPECT_EQ(w[1], -4.221014976501465f);
    EXPECT_EQ(w[2], 0.09964076429605484f);
}

TEST(SoftSplitterExports, DialogProcedureOutsideADialog) {
    Library lib("SoftSplitter");
    auto* dlg_proc = lib.Find<INT_PTR(HWND, UINT, WPARAM, LPARAM)>("DlgProc");
    ASSERT_NE(dlg_proc, nullptr);
    EXPECT_EQ(dlg_proc(nullptr, WM_COMMAND, 5, 0), TRUE);  // other commands: handled, nothing changes
    EXPECT_EQ(dlg_proc(nullptr, WM_CLOSE, 0, 0), FALSE);   // left to the default handling
}

}  // namespace
}  // namespace vexo
