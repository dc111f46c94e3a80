// Finding texture files beside a model and reading them as 256 x 256 blocks.
#include "textures.hpp"

#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Vexo_Main.h"
#include "vexo_common/cp1251.hpp"
#include "vexo_importers/texture_placeholders.hpp"

namespace vexo::cli {

namespace {

// Turns the texture names of a model into image blocks that can be looked up by texture record.
// TextureSet::Load asks TextureMappings which records are in use, has ResolveTexture find a file
// for each through a FolderIndex, and reads it with LoadTextureFile, which picks a decoder by
// suffix. A texture that can't be found or read ends as a null block, mostly with a note, and
// loading goes on with the next. The FolderIndex and the map of loaded files live for one Load, so
// folders and images are not read again for each record.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Suffix(const std::filesystem::path& p) { return Lower(p.extension().string()); }

bool ReadByLoaders(const std::string& suffix) { return suffix == ".bmp" || suffix == ".dib" || suffix == ".pcx"; }
bool DecodedHere(const std::string& suffix) {
    return suffix == ".png" || suffix == ".jpg" || suffix == ".jpeg" || suffix == ".tga";
}

// Suffixes tried for a name without one, in this order.
constexpr const char* kTriedSuffixes[] = {".bmp", ".pcx", ".png", ".jpg", ".tga"};

bool IsFile(const std::filesystem::path& p) {
    // The error_code overload makes a path that can't be examined count as no file instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

bool HasImageSuffix(const std::filesystem::path& file) {
    const std::string suffix = Suffix(file);
    return ReadByLoaders(suffix) || DecodedHere(suffix);
}

// Gives each face the index of its texture face record, or -1 when it has none, is not flagged as
// textured, or the record names a face outside the table.
std::vector<int> TextureMappings(const host::Tables& model) {
    std::vector<int> mapping(model.faces.size(), -1);
    // Runs backwards so that the first record wins when several name the same face: if records 3
    // and 7 both name face 5, 7 is written first and 3 then replaces it. The decrement inside the
    // condition lets the unsigned index stop cleanly at 0 and handles an empty table.
    for (std::size_t i = model.texture_faces.size(); i-- > 0;) {
        const std::int32_t f = model.texture_faces[i].face;
        if (f >= 0 && static_cast<std::size_t>(f) < model.faces.size() &&
            (model.faces[f].flags & kFaceTextured) != 0) {
            mapping[f] = static_cast<int>(i);
        }
    }
    return mapping;
}

// Reads a folder on first use and answers from the stored listing afterwards, so files added later
// are not seen by the same index. A folder that can't be opened gets an empty listing, which is
// stored too.
const FolderIndex::Listing& FolderIndex::List(const std::filesystem::path& folder) {
    if (auto it = listings_.find(folder); it != listings_.end()) return it->second;
    Listing listing;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec)) listing.files.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the indices below, and the order Images
    // returns, the same on each run. It has to come before the maps are filled, because they store
    // positions in this vector.
    std::sort(listing.files.begin(), listing.files.end());
    for (std::size_t i = 0; i < listing.files.size(); ++i) {
        const std::string name = listing.files[i].filename().string();
        listing.exact.emplace(name, i);
        listing.folded.emplace(Lower(name), i);
    }
    return listings_.emplace(folder, std::move(listing)).first->second;
}

// Looks for a file in `folder` and returns an empty path when there is none. For "maps/Wood.bmp"
// it tries that sub-folder path as spelled, then any case of "wood.bmp" in the folder itself. A
// plain name is matched exactly first, so that two files differing only in case can still be told
// apart.
std::filesystem::path FolderIndex::Locate(const std::filesystem::path& folder, const std::filesystem::path& relative) {
    if (relative.empty() || !relative.has_filename()) return {};
    // A path into a sub-folder is looked at directly; a plain name through the listing.
    if (relative.has_parent_path() && IsFile(folder / relative)) return folder / relative;
    const Listing& listing = List(folder);
    const std::string name = relative.filename().string();
    if (!relative.has_parent_path()) {
        if (auto it = listing.exact.find(name); it != listing.exact.end()) return listing.files[it->second];
    }
    if (auto it = listing.folded.find(Lower(name)); it != listing.folded.end()) return listing.files[it->second];
    return {};
}

std::vector<std::filesystem::path> FolderIndex::Images(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> images;
    for (const auto& file : List(folder).files) {
        if (HasImageSuffix(file)) images.push_back(file);
    }
    return images;
}

std::filesystem::path ResolveTexture(const std::string& name, const std::filesystem::path& folder,
                                     const std::string& model_stem, FolderIndex& index) {
    // Names are stored in code page 1251 while the files on disk may be named in UTF-8, so both
    // spellings are tried. A plain ASCII name converts to itself and is searched for once.
    std::vector<std::string> spellings{name};
    const std::string utf8 = Cp1251ToUtf8(name);
    if (utf8 != name) spellings.push_back(utf8);
    for (std::string spelling : spellings) {
        // Where a backslash is no path separator, "maps\wood.bmp" would otherwise count as one
        // long file name.
        std::replace(spelling.begin(), spelling.end(), '\\', '/');
        const std::filesystem::path given(spelling);
        const std::string file = given.filename().string();
        std::vector<std::filesystem::path> tries;
        // A name may lead into sub-folders of the model's folder but never out of it.
        const std::filesystem::path inside = given.relative_path();
        if (std::find(inside.begin(), inside.end(), "..") == inside.end()) tries.push_back(inside);
        tries.push_back(file);
        // A name without a readable image suffix is also tried with the known ones: "wood" and
        // "wood.tif" both lead to "wood.bmp", then "wood.pcx" and so on. A name such as "wood.png"
        // is taken at its word and gets no substitutes.
        if (!given.has_extension() || !HasImageSuffix(given)) {
            const std::string stem = given.has_extension() ? given.stem().string() : file;
            for (const char* suffix : kTriedSuffixes) tries.push_back(stem + suffix);
        }
        for (const auto& t : tries) {
            // The suffix is checked on the file found, because a bare name can match a file that
            // is not an image.
            if (auto found = index.Locate(folder, t); !found.empty() && HasImageSuffix(found)) return found;
        }
    }
    // A bare placeholder name: the image named like the model, else the only image in the
    // folder.
    if (name.empty() || name == importers::kNoMapFileName || std::filesystem::path(name).has_extension()) return {};
    for (const char* suffix : kTriedSuffixes) {
        if (auto found = index.Locate(folder, model_stem + suffix); !found.empty()) return found;
    }
    const std::vector<std::filesystem::path> images = index.Images(folder);
    // With two or more images there is no telling which one is meant, so none is chosen.
    return images.size() == 1 ? images.front() : std::filesystem::path();
}

std::filesystem::path ResolveTexture(const std::string& name, const std::filesystem::path& folder,
                                     const std::string& model_stem) {
    // The index lasts for this one call, so the folder is read again each time; a caller with many
    // names should share an index through the other overload.
    FolderIndex index;
    return ResolveTexture(name, folder, model_stem, index);
}

namespace {

// A file that can't be opened gives an empty vector, which Shortfall then takes as too short to
// judge.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads an unsigned little-endian number of up to four bytes, highest byte first: the bytes 00 01
// give 1, then 1 * 256 + 0 = 256. The range is not checked here, so callers test the size of `b`
// beforehand.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

// How much pixel data an image file lacks against its header, as a note; empty when it is
// complete or its header is beyond judging (the decoder decides about those).
std::string Shortfall(const std::filesystem::path& file, const std::string& suffix) {
    const std::vector<std::uint8_t> b = ReadBytes(file);
    if (suffix == ".tga") {
        // Uncompressed colour (2) and grey (3) images: header, identifier, palette, pixels.
        if (b.size() < 18 || (b[2] != 2 && b[2] != 3)) return {};
        const std::int64_t palette = b[1] != 0 ? static_cast<std::int64_t>(Le(b, 5, 2)) * ((b[7] + 7) / 8) : 0;
        // A 64 x 64 image at 24 bits with no identifier or palette needs 18 + 64 * 64 * 3 = 12306
        // bytes. Bits are rounded up to whole bytes, so 15-bit pixels count as 2, and the product
        // is taken in 64 bits because two 16-bit sides and a pixel size can exceed 32.
        const std::int64_t wanted = 18 + b[0] + palette +
                                    static_cast<std::int64_t>(Le(b, 12, 2)) * Le(b, 14, 2) * ((b[16] + 7) / 8);
        if (static_cast<std::int64_t>(b.size()) >= wanted) return {};
        return "texture " + file.string() + " is " + std::to_string(b.size()) + " bytes, shorter than the " +
               std::to_string(wanted) + " its header announces";
    }
    // A cut PNG or JPEG is not decoded at all (checksums, markers).
    if (suffix == ".png" || suffix == ".jpg" || suffix == ".jpeg") return {};
    if (suffix == ".pcx") {
        if (b.size() < 128 + 769) return {};
        // The header stores the first and last column, both included, so 0 and 255 mean a width of
        // 256. The rows below work alike.
        const auto width = static_cast<std::int64_t>(static_cast<std::int16_t>(Le(b, 8, 2))) -
                           static_cast<std::int16_t>(Le(b, 4, 2)) + 1;
        const auto height = static_cast<std::int64_t>(static_cast<std::int16_t>(Le(b, 10, 2))) -
                            static_cast<std::int16_t>(Le(b, 6, 2)) + 1;
        if (width <= 0 || height <= 0) return {};
        // Count the pixels the run data before the palette marker holds.
        const std::int64_t wanted = width * height;
        std::int64_t pixels = 0;
        const std::size_t end = b.size() - 769;
        for (std::size_t at = 128; at < end && pixels < wanted; ++at) {
            // A byte from 0xC0 up is a run length and the byte after it the value: C5 07 stands
            // for five pixels. The extra step skips the value, which must not be counted as a
            // pixel of its own.
            if (b[at] >= 0xC0) {
                pixels += b[at] - 0xC0;
                ++at;
            } else {
                ++pixels;
            }
        }
        if (pixels >= wanted) return {};
        return "texture " + file.string() + " holds " + std::to_string(pixels) + " of the " + std::to_string(wanted) +
               " pixels its header announces; the rest are drawn black";
    }
    if (b.size() < 54) return {};
    const auto offset = static_cast<std::int64_t>(Le(b, 10, 4));
    const auto width = static_cast<std::int64_t>(static_cast<std::int32_t>(Le(b, 18, 4)));
    const auto height = static_cast<std::int64_t>(static_cast<std::int32_t>(Le(b, 22, 4)));
    const int bits = static_cast<int>(Le(b, 28, 2));
    // Headers outside these cases, such as a negative height for rows stored top down, are left
    // unjudged and give no note.
    if (width <= 0 || height <= 0 || (bits != 4 && bits != 8 && bits != 24)) return {};
    const std::int64_t row = (width * bits + 7) / 8;
    // Rows are padded to a multiple of 4 bytes, but the last one counts without its padding, so a
    // file that ends right after its pixels passes. For 5 x 2 pixels at 24 bits and offset 54, a
    // row is 15 bytes, padded 16, and the total is 54 + 16 + 15 = 85.
    const std::int64_t wanted = offset + (row + 3) / 4 * 4 * (height - 1) + row;
    if (static_cast<std::int64_t>(b.size()) >= wanted) return {};
    return "texture " + file.string() + " is " + std::to_string(b.size()) + " bytes, shorter than the " +
           std::to_string(wanted) + " its header announces; the missing rows are not drawn as stored";
}

// PNG, JPEG or TGA decoded to a working image and fitted to 256 x 256.
char* Decode(const std::filesystem::path& file, std::string& problem) {
    const std::string path = file.string();
    int width = 0, height = 0, channels = 0;
    // Reads only the header, so an oversized image is turned down before memory for its pixels is
    // taken.
    if (stbi_info(path.c_str(), &width, &height, &channels) == 0) {
        problem = std::string("could not be decoded (") + stbi_failure_reason() + ")";
        return nullptr;
    }
    if (width > kMaxTextureSide || height > kMaxTextureSide) {
        problem = "is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
                  std::to_string(kMaxTextureSide) + " a side this command reads";
        return nullptr;
    }
    // The final 3 asks for three channels whatever the file holds, so grey and alpha images fit
    // the copy loop too.
    stbi_uc* rgb = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (rgb == nullptr) {
        problem = std::string("could not be decoded (") + stbi_failure_reason() + ")";
        return nullptr;
    }
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
    // The pixels move to a block of their own because stb_image's buffer goes back through
    // stbi_image_free, while this one is passed on. The buffer is freed before the null check, so
    // both outcomes release it.
    auto* working = static_cast<unsigned char*>(std::malloc(bytes));
    if (working != nullptr) {
        for (std::size_t i = 0; i < bytes; i += 3) {
            working[i] = rgb[i + 2];  // texels are blue, green, red
            working[i + 1] = rgb[i + 1];
            working[i + 2] = rgb[i];
        }
    }
    stbi_image_free(rgb);
    if (working == nullptr) {
        problem = "does not fit in memory";
        return nullptr;
    }
    if (width == 256 && height == 256) return reinterpret_cast<char*>(working);
    // ScaleImage takes the working image over.
    char* block = ScaleImage(reinterpret_cast<_COLOR*>(working), width, height);
    if (block == nullptr) problem = "could not be scaled to 256 x 256";
    return block;
}

// A BMP or PCX file through Vexo_Main's loaders, scaled to fit.
char* LoadWithLoaders(const std::filesystem::path& file, const std::string& suffix, std::string& problem) {
    std::string path = file.string();
    // The loaders are given a writable, zero-terminated copy of the path.
    std::vector<char> c_path(path.begin(), path.end());
    c_path.push_back('\0');
    constexpr int kScaleToFit = 2;
    char* block = nullptr;
    if (suffix == ".pcx") {
        block = LoadPCXFile(c_path.data(), kScaleToFit);
    } else {
        block = LoadBitmapFile(c_path.data(), kScaleToFit);
        // Only a file with an unfamiliar suffix gets a second attempt as PCX; one named .bmp or
        // .dib that fails as a bitmap is reported at once.
        if (block == nullptr && !ReadByLoaders(suffix)) block = LoadPCXFile(c_path.data(), kScaleToFit);
    }
    if (block == nullptr) problem = "could not be read as a BMP or PCX image";
    return block;
}

}  // namespace

// Returns the block, or null with `problem` set to the rest of a sentence that the caller starts
// with the file's name. An image that loads but whose file is too short still counts as loaded and
// only adds a note.
char* LoadTextureFile(const std::filesystem::path& file, std::string& problem, std::vector<std::string>& notes) {
    const std::string suffix = Suffix(file);
    const bool decoded_here = DecodedHere(suffix);
    char* block = decoded_here ? Decode(file, problem) : LoadWithLoaders(file, suffix, problem);
    // Any other name the loaders read is taken for a BMP.
    const std::string format = decoded_here || suffix == ".pcx" ? suffix : ".bmp";
    if (block != nullptr) {
        if (std::string note = Shortfall(file, format); !note.empty()) notes.push_back(note);
    }
    return block;
}

TextureSet TextureSet::Load(const host::Tables& model, const std::filesystem::path& folder,
                            const std::string& model_stem, std::vector<std::string>& notes,
                            const std::optional<std::filesystem::path>& forced) {
    TextureSet set;
    // Only textures that a textured face uses are looked for.
    std::vector<char> used(model.texture_names.size(), 0);
    for (const int m : TextureMappings(model)) {
        if (m < 0) continue;
        const std::int32_t t = model.texture_faces[m].texture;
        if (t >= 0 && static_cast<std::size_t>(t) < used.size()) used[t] = 1;
    }
    FolderIndex index;
    // Failures are stored as null, so a broken file used by several records is tried and reported
    // once.
    std::map<std::filesystem::path, char*> loaded;  // each image file is read once
    for (std::size_t i = 0; i < model.texture_names.size(); ++i) {
        const TextureNameRecord& record = model.texture_names[i];
        if (!used[i]) {
            // Each path through this loop adds exactly one entry, null included, because Block
            // finds a texture by its record's index.
            set.by_record_.push_back(nullptr);
            continue;
        }
        // The length is bounded because a name that fills the whole field has no terminating zero.
        const std::string name(record.name, strnlen(record.name, sizeof record.name));
        const std::filesystem::path file = forced ? *forced : ResolveTexture(name, folder, model_stem, index);
        if (file.empty()) {
            if (name != importers::kNoMapFileName) {
                notes.push_back("texture \"" + Cp1251ToUtf8(name) + "\" not found in " + folder.string() +
                                "; its faces are drawn in their colour");
            }
            set.by_record_.push_back(nullptr);
            continue;
        }
        if (auto it = loaded.find(file); it != loaded.end()) {
            set.by_record_.push_back(it->second);
            continue;
        }
        std::string problem;
        char* block = LoadTextureFile(file, problem, notes);
        if (block == nullptr) {
            notes.push_back("texture " + file.string() + " " + problem + "; its faces are drawn in their colour");
        } else {
            // Entered once per file, while by_record_ may hold the same pointer for several
            // records.
            set.blocks_.emplace_back(block);
        }
        loaded.emplace(file, block);
        set.by_record_.push_back(block);
    }
    return set;
}

// Null covers an index outside the table as well as a texture that is unused, not found or
// unreadable, so callers need just one test.
char* TextureSet::Block(std::int32_t index) const noexcept {
    if (index < 0 || static_cast<std::size_t>(index) >= by_record_.size()) return nullptr;
    return by_record_[index];
}

// Counts the blocks read, not the records served: two records that share an image count as one.
std::size_t TextureSet::loaded() const noexcept { return blocks_.size(); }

}  // namespace vexo::cli
