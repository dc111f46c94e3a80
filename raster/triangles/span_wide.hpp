// The span loop several pixels at a time, for one instruction set. The including file
// defines `Lanes` (the vector type and its few operations) under that set's target and then
// includes this, so everything here is compiled for it; the anonymous namespace keeps each
// copy private to its file, so no other file can end up calling it on a CPU without the set.
//
// Pixel k of a span has depth, shade, u and v = start + k * step in wrapping 32-bit
// arithmetic, so a group of pixels is a vector stepping by lanes * step. The depth test is a
// compare mask and the depth write a blend. Lanes::put_group() may shade and store a whole
// group at once; otherwise the pixels that pass are shaded one by one from their lane's
// level and texel index, exactly as span_scalar() shades them.
namespace vexo::raster::tri {
namespace {

template <class Shader, bool InRow>
void span_wide(const Shader& shader, const Span& span) {
    using V = Lanes::V;
    constexpr int kN = Lanes::kN;
    constexpr bool kTextured = Shader::kAttrs > kU;
    constexpr std::ptrdiff_t B = Shader::kBytes;
    constexpr unsigned kAll = (1u << kN) - 1;
    const Shader sh = shader;  // a local copy: the byte stores below could alias *this
    unsigned char* px = span.px;
    unsigned char* cell = span.cell;
    // Each attribute in a register of its own (u and v stay unused by flat shaders): none
    // goes through memory between groups.
    auto start = [&](int k) { return kTextured || k <= kShade ? Lanes::ramp(span.a[k], span.d[k]) : Lanes::set1(0); };
    auto step = [&](int k) { return Lanes::set1(kTextured || k <= kShade ? span.d[k] * kN : 0); };
    V z = start(kDepth), s = start(kShade), u = start(kU), v = start(kV);
    const V dz = step(kDepth), ds = step(kShade), du = step(kU), dv = step(kV);
    std::ptrdiff_t x = 0;
    for (; x + kN <= span.n; x += kN, px += kN * B, cell += 4 * kN) {
        const V old = Lanes::load(cell);
        const V pass = Lanes::greater(z, old);
        const unsigned mask = Lanes::mask(pass);
        if (mask != 0) {
            Lanes::store(cell, Lanes::select(pass, z, old));
            const V levels = InRow ? Lanes::level_in_row(s) : Lanes::template level_clamped<Shader::kMaxLevel>(s);
            if (!Lanes::put_group(sh, px, mask == kAll, levels)) {
                alignas(32) std::uint32_t level[kN];
                alignas(32) std::uint32_t index[kN] = {};
                Lanes::store_aligned(level, levels);
                if constexpr (kTextured) Lanes::store_aligned(index, Lanes::texel_index(u, v));
                if (mask == kAll) {
                    // Unrolled, the lanes are read straight from the vectors.
#pragma GCC unroll 8
                    for (int j = 0; j < kN; ++j) sh.put(px + B * j, index[j], level[j]);
                } else {
                    for (unsigned bits = mask; bits != 0; bits &= bits - 1) {
                        const int j = __builtin_ctz(bits);
                        sh.put(px + B * j, index[j], level[j]);
                    }
                }
            }
        }
        z = Lanes::add(z, dz);
        s = Lanes::add(s, ds);
        if constexpr (kTextured) {
            u = Lanes::add(u, du);
            v = Lanes::add(v, dv);
        }
    }
    if (x < span.n) span_scalar<Shader, InRow>(sh, span, x);
}

template <class Shader>
void span_entry(const Shader& shader, const Span& span, bool in_row) {
    if (in_row) {
        span_wide<Shader, true>(shader, span);
    } else {
        span_wide<Shader, false>(shader, span);
    }
}

constexpr SpanKernels kWideKernels{Lanes::kN, span_entry<Flat16>, span_entry<Flat24>, span_entry<Textured16>,
                               span_entry<Textured24>};

}  // namespace
}  // namespace vexo::raster::tri
