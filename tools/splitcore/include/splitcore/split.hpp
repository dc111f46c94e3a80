// The face division shared by the edge splitter and the soft splitter.
//
// A run takes the five tables the host delivered (faces, points, texture faces, bindings,
// normals), divides every face along its selected edges (an edge is selected when both of
// its end points are) and builds the five complete tables that go back to the host. The
// two tools differ only in where a new point is put, which the caller passes in.
//
// Lookups: the edge list, and the first normal / binding / texture face of a point or face,
// are answered from index structures built once per run (a hash of edges that keeps the
// list in first-use order, and first-occurrence maps). `Lookup::Linear` answers the same
// questions by scanning the tables from their start; both give identical tables, the
// indexed form in time linear in the size of the model.
//
// Nothing here allocates through the shared heap or talks to the host; std::bad_alloc may
// escape and is the caller's to turn into the failure message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vexo_plugin/records.hpp"

namespace vexo::split {

// The tables of one run as the host delivered them. Not owned; the run reads them only.
struct Received {
    std::span<const FaceRecord> faces;
    std::span<const PointRecord> points;
    std::span<const TextureFaceRecord> texture_faces;
    std::span<const BindingRecord> bindings;
    std::span<const NormalRecord> normals;
};

// True when every index the run follows lies inside the table it refers to: face corners
// and the point indices of normals and bindings below the point count. The host promises
// this; a run checks it once so that a broken table cannot make it read or write outside
// an array, and so that the copied records cannot break the invariants of the tables it
// sends back. Texture faces of no face are not refused: no lookup finds them and they do
// not reach the output.
bool indices_valid(const Received& in) noexcept;

// Texture corner codes of a piece, relative to the divided face's texture face record.
enum CornerCode : int {
    kCorner0 = 0,
    kCorner1 = 1,
    kCorner2 = 2,
    kMid01 = 901,
    kMid12 = 912,
    kMid20 = 920,
};

struct Vec3 {
    float x, y, z;
};

// Where the new point on the edge lo-hi goes. `a` is point lo, `e` point hi; `na` / `ne` are
// their first normals or null. `context` is what the caller gave `make_new_points`.
using PlaceFn = Vec3 (*)(const PointRecord& a, const PointRecord& e, const NormalRecord* na,
                         const NormalRecord* ne, const void* context);

// (a + e) x 0.5 per coordinate, sum and product in double, rounded once to float.
Vec3 midpoint(const PointRecord& a, const PointRecord& e) noexcept;
Vec3 place_midpoint(const PointRecord& a, const PointRecord& e, const NormalRecord* na, const NormalRecord* ne,
                    const void* context);

enum class Lookup { Indexed, Linear };

// One run. The Received tables must pass `indices_valid` and outlive the run.
class Run {
public:
    Run(const Received& in, Lookup lookup);

    // Index of the new point on the edge a-b (order does not matter): P + its position in
    // the edge list, appending the edge on first use. -1 (nothing added) when a or b is not
    // a point of the model.
    int AddNewPoint(int a, int b);
    // Position of the first received texture face of face f / normal of point p / binding
    // of point p, or -1.
    int FindTexConnect(int f) const;
    int FindNormal(int p) const;
    int FindConnect(int p) const;
    // Appends a copy of received texture face `source` as the mapping of new face
    // `new_face`, its corners given by corner codes; an unknown code keeps the copied
    // corner. Does nothing when `source` is not a received record.
    void AddTexConnect(int new_face, int source, int c0, int c1, int c2);

    // Fills the new faces, new texture faces and the edge list from every received face.
    void divide_faces();
    // Builds the point, normal and binding tables: received records followed by one
    // record per edge-list entry (normals and bindings where an end point has one).
    void make_new_points(PlaceFn place, const void* context);

    std::size_t edge_count() const noexcept { return edges_.size(); }

    // The tables to send, valid after make_new_points.
    std::vector<FaceRecord> faces;
    std::vector<TextureFaceRecord> texture_faces;
    std::vector<PointRecord> points;
    std::vector<NormalRecord> normals;
    std::vector<BindingRecord> bindings;

private:
    struct Edge {
        std::int32_t lo, hi;
    };

    // Open-addressed hash from an edge key to its position in the edge list.
    class EdgeIndex {
    public:
        // Room for `edges` keys; grows by doubling beyond that.
        void reserve(std::size_t edges);
        // Position of `key`, or `fresh` after storing it under that position.
        std::int32_t find_or_insert(std::uint64_t key, std::int32_t fresh);

    private:
        struct Slot {
            std::uint64_t key;  // (lo << 32) | hi; all ones = empty
            std::int32_t value;
        };
        void grow();
        std::vector<Slot> slots_;
        std::size_t used_ = 0;
    };

    void divide_face(int i);
    int selection_mask(const FaceRecord& f) const;

    Received in_;
    Lookup lookup_;
    std::vector<Edge> edges_;
    EdgeIndex edge_index_;
    std::vector<std::int32_t> first_normal_;
    std::vector<std::int32_t> first_binding_;
    std::vector<std::int32_t> first_texture_face_;
};

}  // namespace vexo::split
