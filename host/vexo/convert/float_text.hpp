// Floats as the shortest decimal text that reads back as the same value.
#pragma once

#include <charconv>
#include <string>

namespace vexo::convert {

inline void AppendFloat(std::string& out, float v) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    out.append(text, end);
}

}  // namespace vexo::convert
