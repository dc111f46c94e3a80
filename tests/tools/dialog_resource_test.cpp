// The soft splitter's dialog resource 101 as the Windows build compiles it: the resource
// script and its shared layout header, read back and compared with the dialog users know
// (caption, controls in tab order, identifiers, positions, sizes, styles, texts).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vexo_test/harness.hpp"

namespace vexo {
namespace {

// Binary mode keeps the bytes as stored, carriage returns included. A missing file is reported
// without stopping, as googletest's fatal assertions need a void function; the caller then gets an
// empty string and fails on its first lookup.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "#define NAME value" lines of the layout header, plus the two identifiers of windows.h.
std::map<std::string, std::string> Macros(const std::string& header) {
    std::map<std::string, std::string> macros = {{"IDOK", "1"}, {"IDCANCEL", "2"}};
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string directive, name, value;
        // All three words must be present, so a define without a value, such as an include guard,
        // is skipped. Only the first word of a value is kept, and a later define of the same name
        // wins.
        if (words >> directive >> name >> value && directive == "#define") macros[name] = value;
    }
    return macros;
}

// A quoted resource string with octal escapes, as bytes.
std::string Unquote(const std::string& quoted) {
    std::string out;
    // Starts after the opening quote and stops before the closing one.
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 3 < quoted.size()) {
            // Exactly three octal digits are expected after the backslash. For example \317 is 3 x
            // 64 + 1 x 8 + 7 = 207, stored as one byte. Skipping 3 here plus the loop's own step
            // passes the whole escape.
            out += static_cast<char>(std::stoi(quoted.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += quoted[i];
        }
    }
    return out;
}

struct Statement {
    std::string keyword;
    std::string text;                 // the quoted string, if any, as bytes
    std::vector<std::string> fields;  // comma-separated, macros resolved, trimmed
};

// Takes the first word as keyword, lifts out the quoted string, then splits what is left at
// commas. Nothing carries over between lines, so a statement has to fit on one line.
Statement Parse(const std::string& line, const std::map<std::string, std::string>& macros) {
    Statement s;
    std::istringstream words(line);
    words >> s.keyword;
    std::string rest;
    std::getline(words, rest);
    const std::size_t open = rest.find('"');
    if (open != std::string::npos) {
        const std::size_t close = rest.find('"', open + 1);
        s.text = Unquote(rest.substr(open, close - open + 1));
        // The string is cut out before the split, so a comma inside it cannot divide a field.
        // PUSHBUTTON "OK", IDOK, 112 leaves a blank piece before the first comma, which the loop
        // skips, making the identifier field 0.
        rest = rest.substr(0, open) + rest.substr(close + 1);
    }
    std::istringstream parts(rest);
    for (std::string field; std::getline(parts, field, ',');) {
        const std::size_t a = field.find_first_not_of(" \t\r");
        if (a == std::string::npos) continue;
        // Trimming also removes the carriage return that binary reading leaves at the end of a
        // line; otherwise the last field would not match.
        field = field.substr(a, field.find_last_not_of(" \t\r") - a + 1);
        // Only a field that is a macro name as a whole is replaced. "ES_AUTOHSCROLL | ES_NUMBER"
        // and "DIALOG 0" stay as written.
        const auto m = macros.find(field);
        s.fields.push_back(m != macros.end() ? m->second : field);
    }
    return s;
}

TEST(SoftSplitterDialog, ResourceScriptDescribesDialog101) {
    const std::string dir = std::string(VEXO_SOURCE_DIR) + "/tools/softsplit/";
    const auto macros = Macros(ReadFile(dir + "dialog101.h"));
    std::vector<Statement> statements;
    std::istringstream lines(ReadFile(dir + "softsplit.rc"));
    for (std::string line; std::getline(lines, line);) {
        // Comment and preprocessor lines are recognised by their first character alone.
        if (line.empty() || line[0] == '/' || line[0] == '#') continue;
        statements.push_back(Parse(line, macros));
    }
    // Returns the first match as a pointer into statements, so the vector must not grow once
    // lookups begin.
    const auto find = [&](const std::string& keyword) -> const Statement* {
        for (const Statement& s : statements)
            if (s.keyword == keyword) return &s;
        return nullptr;
    };

    const Statement* language = find("LANGUAGE");
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->fields[0], "LANG_RUSSIAN");

    const Statement* dialog = find("IDD_SMOOTHING");
    ASSERT_NE(dialog, nullptr);
    // Parse() does not resolve keywords, so the dialog is looked up by its macro name and the
    // number is checked separately.
    EXPECT_EQ(macros.at("IDD_SMOOTHING"), "101");
    // The word DIALOG follows the keyword without a comma and therefore shares a field with the x
    // position.
    EXPECT_EQ(dialog->fields, (std::vector<std::string>{"DIALOG 0", "0", "169", "66"}));

    const Statement* style = find("STYLE");
    ASSERT_NE(style, nullptr);
    // Each style is searched for as a substring, so their order and further styles do not matter.
    for (const char* bit : {"DS_MODALFRAME", "DS_CENTER", "WS_POPUP", "WS_CAPTION", "WS_SYSMENU"}) {
        EXPECT_NE(style->fields[0].find(bit), std::string::npos) << bit;
    }
    const Statement* caption = find("CAPTION");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text, test::ToCp1251("Параметры сглаживания"));
    const Statement* font = find("FONT");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->fields[0], "8");
    EXPECT_EQ(font->text, "MS Sans Serif");

    // The controls in order, which is also the tab order: OK, Cancel, (label), the field.
    struct Control {
        // Any keyword in this list is accepted for the control.
        std::vector<std::string> keywords;
        std::string text;
        std::vector<std::string> fields;
    };
    // Fields are the resolved identifier, x, y, width and height, then styles where given.
    // EDITTEXT has no string, yet its identifier is still field 0 because blank pieces are dropped
    // for the others.
    const std::vector<Control> expected = {
        {{"PUSHBUTTON"}, "OK", {"1", "112", "45", "50", "14"}},
        {{"PUSHBUTTON"}, test::ToCp1251("Отмена"), {"2", "59", "45", "50", "14"}},
        {{"LTEXT"}, test::ToCp1251("Процент сглаживания :"), {"-1", "7", "9", "80", "8"}},
        {{"EDITTEXT"}, "", {"1000", "92", "7", "70", "14", "ES_AUTOHSCROLL | ES_NUMBER"}},
    };
    std::vector<const Statement*> controls;
    // Only statements between BEGIN and END are controls; STYLE, CAPTION and FONT stand before the
    // block and stay out.
    bool inside = false;
    for (const Statement& s : statements) {
        if (s.keyword == "BEGIN") inside = true;
        else if (s.keyword == "END") inside = false;
        else if (inside) controls.push_back(&s);
    }
    // Must be fatal, since the loop indexes controls by the expected count.
    ASSERT_EQ(controls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& keywords = expected[i].keywords;
        EXPECT_NE(std::find(keywords.begin(), keywords.end(), controls[i]->keyword), keywords.end())
            << controls[i]->keyword;
        EXPECT_EQ(controls[i]->text, expected[i].text);
        EXPECT_EQ(controls[i]->fields, expected[i].fields);
    }
}

}  // namespace
}  // namespace vexo
