// Windows-1251, the single-byte code page of every plug-in text.
//
// Cp1251("...") converts a UTF-8 literal at compile time, so sources keep the readable
// Russian and the library holds the exact single-byte string:
//
//     inline constexpr auto kLabel = vexo::Cp1251("Разбить грани по ребрам");
//     const char* label = kLabel.c_str();
//
// A character without a Windows-1251 byte stops the compilation. The table below is the
// one conversion used everywhere (the stand-in message box prints through it as well).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexo {

// Unicode code point of every byte 0x80-0xFF; 0 marks the one unassigned byte (0x98).
inline constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF8
};

// A converted text: NUL-terminated, padded with NULs to the size of the source literal.
template <std::size_t N>
struct Cp1251Text {
    char bytes[N]{};
    constexpr const char* c_str() const { return bytes; }
    constexpr operator const char*() const { return bytes; }
};

namespace cp1251_detail {

// Byte for a code point, or -1 when the code page has none.
constexpr int Encode(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    for (int i = 0; i < 128; ++i) {
        if (kCp1251High[i] != 0 && kCp1251High[i] == c) return 0x80 + i;
    }
    return -1;
}

[[noreturn]] inline void Fail(const char*) { throw "not Windows-1251 text"; }

}  // namespace cp1251_detail

template <std::size_t N>
consteval Cp1251Text<N> Cp1251(const char (&utf8)[N]) {
    Cp1251Text<N> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; i + 1 < N;) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t c = 0;
        std::size_t len = 0;
        if (b < 0x80) { c = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
        else cp1251_detail::Fail("bad UTF-8 lead byte");
        if (i + len > N - 1) cp1251_detail::Fail("truncated UTF-8");
        for (std::size_t k = 1; k < len; ++k) {
            const auto t = static_cast<unsigned char>(utf8[i + k]);
            if ((t & 0xC0) != 0x80) cp1251_detail::Fail("bad UTF-8 continuation");
            c = (c << 6) | (t & 0x3F);
        }
        const int byte = cp1251_detail::Encode(c);
        if (byte < 0) cp1251_detail::Fail("no Windows-1251 byte for this character");
        out.bytes[o++] = static_cast<char>(byte);
        i += len;
    }
    return out;
}

// Run-time conversion the other way, for printing texts on a UTF-8 terminal. The
// unassigned byte becomes U+FFFD.
inline std::string Cp1251ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        char32_t c = b < 0x80 ? b : kCp1251High[b - 0x80];
        if (c == 0 && b != 0) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace vexo
