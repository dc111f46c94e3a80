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

using V = Lanes::V;

// A group's passing pixels one by one, from their lanes' texel indices (flat shaders ignore
// them) and levels, exactly as span_scalar() shades them.
template <class Shader>
[[gnu::always_inline]] inline void put_lanes(const Shader& sh, unsigned char* px, unsigned mask, V index, V levels) {
    constexpr int kN = Lanes::kN;
    constexpr std::ptrdiff_t B = Shader::kBytes;
    alignas(32) std::uint32_t level[kN];
    alignas(32) std::uint32_t at[kN];
    Lanes::store_aligned(level, levels);
    Lanes::store_aligned(at, index);
    if (mask == (1u << kN) - 1) {
        // Unrolled, the lanes are read straight from the vectors.
#pragma GCC unroll 16
        for (int j = 0; j < kN; ++j) sh.put(px + B * j, at[j], level[j]);
    } else {
        for (unsigned bits = mask; bits != 0; bits &= bits - 1) {
            const int j = __builtin_ctz(bits);
            sh.put(px + B * j, at[j], level[j]);
        }
    }
}

// Whole groups, then the pixels left over one by one: the spans without a kernel of their
// own, among them the textured ones that measured slower with textured24_span()'s ending:
// 16-bit ones (on large triangles) and, four lanes a group, 24-bit ones (on medium ones).
template <class Shader, bool InRow>
void span_wide(const Shader& shader, const Span& span) {
    constexpr int kN = Lanes::kN;
    constexpr bool kTextured = Shader::kAttrs > kU;
    constexpr std::ptrdiff_t B = Shader::kBytes;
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
            if (!Lanes::put_group(sh, px, mask == (1u << kN) - 1, levels)) {
                put_lanes(sh, px, mask, kTextured ? Lanes::texel_index(u, v) : Lanes::set1(0), levels);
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

// A 24-bit textured group's passing pixels. A whole group reads each texel as one 4-byte
// word from the byte before it, which puts every channel value where the table wants it
// (channel * 256), unless some lane's texel is the first of the block and has no byte
// before it.
[[gnu::always_inline]] inline void put_texels(const Textured24& sh, unsigned char* px, unsigned mask, V index,
                                              V levels) {
    constexpr int kN = Lanes::kN;
    if (mask == (1u << kN) - 1 && Lanes::mask(Lanes::equal(index, Lanes::set1(0))) == 0) {
        alignas(32) std::uint32_t level[kN];
        alignas(32) std::uint32_t before[kN];
        Lanes::store_aligned(level, levels);
        Lanes::store_aligned(before, Lanes::add(Lanes::add(index, index), Lanes::add(index, Lanes::set1(~0u))));
#pragma GCC unroll 16
        for (int j = 0; j < kN; ++j) sh.put_word(px + 3 * j, before[j], level[j]);
        return;
    }
    put_lanes(sh, px, mask, index, levels);
}

// 24-bit textured spans of at least one group: the groups step as in span_wide(), but where
// the pixels left over follow a group in which some failed the depth test, they are one more
// group, ending at the span's last pixel, instead of a pixel-by-pixel tail whose tests would
// be mispredicted. Its pixels that the group before drew hold an equal depth now, which does
// not pass again, so each pixel is still drawn at most once.
template <bool InRow>
void textured24_span(const Textured24& shader, const Span& whole) {
    constexpr int kN = Lanes::kN;
    const Textured24 sh = shader;  // local copies: the stores below could alias the records
    const Span span = whole;
    V z = Lanes::ramp(span.a[kDepth], span.d[kDepth]), s = Lanes::ramp(span.a[kShade], span.d[kShade]);
    V u = Lanes::ramp(span.a[kU], span.d[kU]), v = Lanes::ramp(span.a[kV], span.d[kV]);
    const V dz = Lanes::set1(span.d[kDepth] * kN), ds = Lanes::set1(span.d[kShade] * kN);
    const V du = Lanes::set1(span.d[kU] * kN), dv = Lanes::set1(span.d[kV] * kN);
    unsigned char* px = span.px;
    unsigned char* cell = span.cell;
    const std::ptrdiff_t last = span.n - kN;
    for (std::ptrdiff_t x = 0;;) {
        // The same columns two drawn rows down: large triangles 7-9% faster with AVX2, where
        // 16-bit textured spans measured 2% slower for it.
        _mm_prefetch(reinterpret_cast<const char*>(cell + span.cell_ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(px + span.px_ahead), _MM_HINT_T0);
        const V old = Lanes::load(cell);
        const V pass = Lanes::greater(z, old);
        const unsigned mask = Lanes::mask(pass);
        if (mask != 0) {
            Lanes::store(cell, Lanes::select(pass, z, old));
            const V levels = InRow ? Lanes::level_in_row(s) : Lanes::template level_clamped<Textured24::kMaxLevel>(s);
            put_texels(sh, px, mask, Lanes::texel_index(u, v), levels);
        }
        if (x == last) break;
        const std::ptrdiff_t next = std::min(x + kN, last);
        if (next != x + kN) {
            // After a group that passed whole, the tail most likely passes too: pixel by pixel
            // its depth tests are foreseen and it costs less than one more group.
            if (mask == (1u << kN) - 1) return span_scalar<Textured24, InRow>(sh, span, x + kN);
            const auto k = static_cast<std::uint32_t>(last);
            z = Lanes::ramp(span.a[kDepth] + k * span.d[kDepth], span.d[kDepth]);
            s = Lanes::ramp(span.a[kShade] + k * span.d[kShade], span.d[kShade]);
            u = Lanes::ramp(span.a[kU] + k * span.d[kU], span.d[kU]);
            v = Lanes::ramp(span.a[kV] + k * span.d[kV], span.d[kV]);
        } else {
            z = Lanes::add(z, dz);
            s = Lanes::add(s, ds);
            u = Lanes::add(u, du);
            v = Lanes::add(v, dv);
        }
        px += (next - x) * Textured24::kBytes;
        cell += (next - x) * 4;
        x = next;
    }
}

template <class Shader>
void span_entry(const Shader& shader, const Span& span, bool in_row) {
    if constexpr (std::is_same_v<Shader, Textured24> && Lanes::kN >= 8) {
        in_row ? textured24_span<true>(shader, span) : textured24_span<false>(shader, span);
    } else {
        in_row ? span_wide<Shader, true>(shader, span) : span_wide<Shader, false>(shader, span);
    }
}

constexpr SpanKernels kWideKernels{Lanes::kN, span_entry<Flat16>, span_entry<Flat24>, span_entry<Textured16>,
                               span_entry<Textured24>};

}  // namespace
}  // namespace vexo::raster::tri
