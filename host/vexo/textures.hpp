// The texture images of a model: where a texture name's file is found, how an image file
// becomes a 256 x 256 block, and the set of blocks a picture is drawn with.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexo_host/model.hpp"

namespace vexo::cli {

// Images larger than this on a side are refused before they are decoded, so a file's
// header cannot ask for gigabytes.
inline constexpr int kMaxTextureSide = 8192;

// The texture face record of every face drawn textured: the first record with its face
// index, for faces whose flags mark them textured (0x2000); -1 for all others.
std::vector<int> TextureMappings(const host::Tables& model);

// The regular files of every folder looked in, each folder listed once: however many
// texture names a model gives, finding them costs one listing per folder.
class FolderIndex {
public:
    // `relative` inside `folder`: the path as given, else a file of `folder` whose name is
    // relative's last component in any letter case (the first in name order). Empty when
    // neither exists.
    std::filesystem::path Locate(const std::filesystem::path& folder, const std::filesystem::path& relative);
    // The files of `folder` with a texture image suffix, in name order.
    std::vector<std::filesystem::path> Images(const std::filesystem::path& folder);
    // Folders listed so far.
    std::size_t listings() const noexcept { return listings_.size(); }

private:
    struct Listing {
        std::vector<std::filesystem::path> files;  // sorted by name
        std::unordered_map<std::string, std::size_t> exact, folded;  // name -> first file
    };
    const Listing& List(const std::filesystem::path& folder);
    std::map<std::filesystem::path, Listing> listings_;
};

// Whether the file's suffix is one of an image this command reads: .bmp, .dib and .pcx
// through Vexo_Main's loaders, .png, .jpg, .jpeg and .tga decoded by the command.
bool HasImageSuffix(const std::filesystem::path& file);

// The image file a texture name stands for, looked up in `folder`: the name as given (with
// '\' as separator, never leading out of the folder), its last path component, letters in
// any case, with each image suffix added when the name has none; a name whose suffix this
// command does not read is tried with the readable ones instead. A bare placeholder name
// (the MD2 importer names every skin "texture") falls back to the model's own name with an
// image suffix, else the only image of the folder. Empty when nothing exists.
std::filesystem::path ResolveTexture(const std::string& name, const std::filesystem::path& folder,
                                     const std::string& model_stem, FolderIndex& index);
std::filesystem::path ResolveTexture(const std::string& name, const std::filesystem::path& folder,
                                     const std::string& model_stem);

// Reads an image file as a 24-bit texture block of 256 x 256 texels, scaling any other size
// as the loaders' fit mode 2 does: BMP and PCX through Vexo_Main's loaders, PNG, JPEG and
// TGA decoded here. Null, with `problem` saying why, when the file cannot be read. A file
// that holds less pixel data than its header announces still loads, with a line in `notes`.
char* LoadTextureFile(const std::filesystem::path& file, std::string& problem, std::vector<std::string>& notes);

// The textures of a model, one block (or none) per texture name record, in table order.
class TextureSet {
public:
    // Resolves every texture name that a textured face uses against `folder` (the model
    // file's folder) and loads its image with LoadTextureFile; with `forced`, every such
    // name takes that one image file instead. Names that resolve to no readable image add a
    // line to `notes`; their faces are drawn in their colour.
    static TextureSet Load(const host::Tables& model, const std::filesystem::path& folder,
                           const std::string& model_stem, std::vector<std::string>& notes,
                           const std::optional<std::filesystem::path>& forced = std::nullopt);

    // The 24-bit block of texture `index`, or null.
    char* Block(std::int32_t index) const noexcept;
    // Distinct images loaded (names that resolve to one file share its block).
    std::size_t loaded() const noexcept;

private:
    struct Free {
        void operator()(char* block) const noexcept { std::free(block); }
    };
    std::vector<std::unique_ptr<char, Free>> blocks_;  // owns every block
    std::vector<char*> by_record_;                     // per texture name record
};

}  // namespace vexo::cli
