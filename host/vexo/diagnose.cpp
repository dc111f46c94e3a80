// The header checks behind DiagnoseModelFile.
#include "diagnose.hpp"

#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <system_error>

namespace vexo::cli {

namespace {

constexpr std::size_t kMd2HeaderBytes = 68;

// Joins four bytes, lowest first: 10 02 00 00 in hex gives 16 + 512 = 528. The top byte is widened
// to unsigned before the shift, because a value of 0x80 or more would reach the sign bit of an
// int.
std::uint32_t Le32(const std::uint8_t* b) {
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::string Truncated(std::uintmax_t announced, std::uintmax_t size, const char* what) {
    return "truncated: " + std::string(what) + " announces " + std::to_string(announced) + " bytes, the file has " +
           std::to_string(size);
}

}  // namespace

std::string DiagnoseModelFile(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    // A size that cannot be read yields no diagnosis, which leaves the caller with the importer's
    // message.
    if (ec) return {};
    if (size == 0) return "empty file";
    std::array<std::uint8_t, kMd2HeaderBytes> head{};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    // A short file fills only part of `head` and the rest stays zero, so each check below compares
    // `got` before it relies on the bytes.
    const auto got = static_cast<std::size_t>(in.gcount());

    std::string suffix = file.extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (suffix == ".3ds") {
        if (got < 2 || head[0] != 0x4D || head[1] != 0x4D) return "not a 3DS file: it does not start with a main chunk";
        if (got < 6) return "truncated: shorter than a chunk header";
        // The chunk length counts its own 6-byte header, so it compares directly with the file
        // size: 5000 announced in a file of 4096 bytes is truncated. Bytes after the chunk are no
        // fault.
        if (const std::uint32_t length = Le32(&head[2]); length > size) return Truncated(length, size, "the main chunk");
        return {};
    }
    if (suffix == ".md2") {
        if (got < 4 || head[0] != 'I' || head[1] != 'D' || head[2] != 'P' || head[3] != '2') {
            return "not an MD2 file: it does not start with IDP2";
        }
        if (got < kMd2HeaderBytes) return "truncated: shorter than the " + std::to_string(kMd2HeaderBytes) + "-byte MD2 header";
        // The last field of the header: where the file's data ends.
        if (const std::uint32_t end = Le32(&head[64]); end > size) return Truncated(end, size, "the MD2 header");
        return {};
    }
    return {};
}

}  // namespace vexo::cli
