// A triangle's rows a vector at a time: lane j is row first + (j << Shift), worked out with
// the one-row form's operations in its order, so every value is the one that form gives.
// The including file defines `RowLanes` (the vector types and their few operations) under
// its instruction set and then includes this, so everything here is compiled for that set;
// the anonymous namespace keeps each copy private to its file.
namespace vexo::raster::tri {
namespace {

using L = RowLanes;

// to_fixed16() per lane, as to_fixed16x4() works it out: v * 65536 is exact, its truncation
// too inside the unsaturated range, and the exact fraction decides the rounding of halves.
inline L::I to_fixed16_lanes(L::F v) {
    const L::F x = L::mul(v, L::all(65536.0f));
    const L::I whole = L::truncate(x);
    const L::F frac = L::sub(x, L::to_float(whole));
    L::I r = L::add_one(whole, L::cmp<_CMP_GE_OS>(frac, L::all(0.5f)));
    r = L::take_one(r, L::cmp<_CMP_LE_OS>(frac, L::all(-0.5f)));
    r = L::blend(L::cmp<_CMP_GT_OS>(v, L::all(32767.0f)), r, L::all(INT32_MAX));
    return L::blend(L::cmp<_CMP_NGE_US>(v, L::all(-32768.0f)), r, L::all(INT32_MIN));  // NaN too
}

// The batch's entries base .. base + kN - 1.
template <int N, int Shift>
[[gnu::always_inline]] inline void rows_at(const RowSetup& e, std::int32_t first, int base, RowBatch& out) {
    const L::I entry = L::add(L::all(base), L::lane_index());
    const L::I row = L::add(L::all(first), Shift == 0 ? entry : L::add(entry, entry));  // wrapping
    const L::M upper = L::less(row, L::all(e.middle));
    // Distances from the long edge's upper vertex and from the short edge's: each an exact
    // 32-bit difference rounded once.
    const L::F d_long = L::to_float(L::sub(row, L::all(e.top)));
    const L::F d_short = L::to_float(L::sub(row, L::blend(upper, L::all(e.middle), L::all(e.top))));
    auto short_edge = [&](float upper_value, float lower_value) {
        return L::blend(upper, L::all(lower_value), L::all(upper_value));
    };
    const RowEdge& lng = e.long_edge;
    const L::F x_long = L::add(L::all(lng.x0), L::mul(d_long, L::all(lng.slope)));
    const L::F x_short =
        L::add(short_edge(e.upper.x0, e.lower.x0), L::mul(d_short, short_edge(e.upper.slope, e.lower.slope)));
    // The long edge is the left one: in the upper part as the slopes say, in the lower part
    // where it lies left of the short one.
    const L::M long_left_below = L::and_not(upper, L::cmp<_CMP_LT_OS>(x_long, x_short));
    const L::M long_left = e.upper_short_left ? long_left_below : L::either(long_left_below, upper);
    L::F x_left = L::blend(long_left, x_short, x_long);
    L::F x_right = L::blend(long_left, x_long, x_short);

    const L::M misses =
        L::either(L::cmp<_CMP_GT_OS>(x_left, L::all(e.last_column)), L::cmp<_CMP_LE_OS>(x_right, L::all(0.0f)));
    const L::M clipped = L::cmp<_CMP_LT_OS>(x_left, L::all(0.0f));
    L::I start[4] = {L::all(0), L::all(0), L::all(0), L::all(0)};
    auto edge_value = [&](int k) {
        const L::F a_long = L::add(L::all(lng.a0[k]), L::mul(d_long, L::all(lng.step[k])));
        const L::F a_short = L::add(short_edge(e.upper.a0[k], e.lower.a0[k]),
                                    L::mul(d_short, short_edge(e.upper.step[k], e.lower.step[k])));
        return L::blend(long_left, a_short, a_long);
    };
    // Rows clipped at column 0 start from their edge's value moved along the gradient. Where
    // none is, the start values wait on nothing but the edges: not on the gradient's division.
    if (L::bits(clipped) == 0) {
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k) start[k] = to_fixed16_lanes(edge_value(k));
    } else {
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k) {
            const L::F a = edge_value(k);
            start[k] = to_fixed16_lanes(L::blend(clipped, a, L::sub(a, L::mul(L::all(e.dadx[k]), x_left))));
        }
    }
    x_left = L::blend(clipped, x_left, L::all(0.0f));
    x_right = L::min(x_right, L::all(e.width));
    const L::I xs = L::truncate(x_left);
    if constexpr (kRowsInBatch) L::store(out.row + base, row);
    L::store(out.xs + base, xs);
    L::store(out.n + base, L::sub(L::truncate(x_right), xs));
    out.visible |= L::bits(L::and_not(misses, L::all_lanes())) << base;
    if constexpr (N == 2) {  // half the shuffles: flat triangles 1-3% faster (measured)
        L::store_pairs(out.start + base, start[0], start[1]);
    } else {
        L::store_rows(out.start + base, start);
    }
}

template <int N, int Shift>
void rows(const RowSetup& e, std::int32_t first, std::int32_t count, RowBatch& out) {
    out.visible = 0;
    out.row_shift = Shift;
    for (int base = 0; base < count; base += L::kN) rows_at<N, Shift>(e, first, base, out);
    out.visible &= ~std::uint32_t{0} >> (32 - count);
}

}  // namespace
}  // namespace vexo::raster::tri
