// The entry of one level's flat-shaded kernels. The including file defines
// flat16_span<InRow>() and flat24_choose<InRow>() under its instruction set and then
// includes this, so the entry is compiled for that set too and stays private to the file.
namespace vexo::raster::tri {
namespace {

template <class Shader>
void flat_entry(const Shader& shader, const Span& whole, bool in_row) {
    // Local copies: the colour stores could alias the caller's records, which would force
    // their fields to be read again every group.
    const Shader sh = shader;
    const Span span = whole;
    if constexpr (std::is_same_v<Shader, Flat16>) {
        in_row ? flat16_span<true>(sh, span) : flat16_span<false>(sh, span);
    } else {
        in_row ? flat24_choose<true>(sh, span) : flat24_choose<false>(sh, span);
    }
}

}  // namespace
}  // namespace vexo::raster::tri
