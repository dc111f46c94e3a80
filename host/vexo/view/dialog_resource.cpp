// A reader for the small part of the resource-script language the plug-ins' dialogs use.
#include "dialog_resource.hpp"

#include <cctype>
#include <charconv>
#include <map>

#include "embedded.hpp"
#include "vexo_common/cp1251.hpp"

namespace vexo::view {

namespace {

// Reads dialog layouts out of resource-script text and finds one by plug-in name and id. A Lexer
// cuts text into tokens; ReadDefines runs one over the header to build a table of names, and
// ParseDialogs runs another over the script. Statement holds a reference to that second lexer, so
// argument reads and keyword reads advance one shared position and must follow the order in which
// the script is written. FindPluginDialog passes embedded files through this path, while
// FieldLimits answers from a fixed rule without parsing.
struct Token {
    enum Kind { kWord, kNumber, kString, kPunct, kEnd } kind = kEnd;
    std::string text;  // a string's bytes with escapes decoded
    long value = 0;
};

// Keeps only a view of the text and a position, so the text must outlive the lexer. Tokens own
// their strings and may be kept longer.
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    Token Next() {
        SkipSpaceAndComments();
        Token t;
        // A fresh token has kind kEnd, so running out of text needs no special value and further
        // calls keep returning kEnd.
        if (at_ >= s_.size()) return t;
        const char c = s_[at_];
        if (c == '"') return String();
        // A minus sign joins a number only when a digit follows directly: "-12" is one number,
        // while "- 12" is punctuation and then a number.
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && at_ + 1 < s_.size() &&
                                                            std::isdigit(static_cast<unsigned char>(s_[at_ + 1])))) {
            const auto [end, ec] = std::from_chars(s_.data() + at_, s_.data() + s_.size(), t.value);
            // A number that does not fit a long returns as kEnd without moving on, so the callers'
            // loops stop here as they do at the end of the text.
            if (ec != std::errc()) return t;
            at_ = static_cast<std::size_t>(end - s_.data());
            t.kind = Token::kNumber;
            return t;
        }
        // '#' may start a word but not continue one, which makes "#define" a single token that
        // callers can compare whole.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#') {
            const std::size_t start = at_++;
            while (at_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_')) ++at_;
            t.kind = Token::kWord;
            t.text = std::string(s_.substr(start, at_ - start));
            return t;
        }
        t.kind = Token::kPunct;
        t.text = std::string(1, c);
        ++at_;
        return t;
    }

    // The rest of the current line (for #define values and lines to pass over).
    std::string_view RestOfLine() {
        const std::size_t start = at_;
        while (at_ < s_.size() && s_[at_] != '\n') ++at_;
        return s_.substr(start, at_ - start);
    }

private:
    void SkipSpaceAndComments() {
        // Loops because blanks and comments may alternate. A line comment stops before its
        // newline, which the next pass skips as space; a block comment that is never closed
        // swallows the rest of the text.
        while (at_ < s_.size()) {
            if (std::isspace(static_cast<unsigned char>(s_[at_]))) {
                ++at_;
            } else if (s_.substr(at_, 2) == "//") {
                RestOfLine();
            } else if (s_.substr(at_, 2) == "/*") {
                const std::size_t end = s_.find("*/", at_ + 2);
                at_ = end == std::string_view::npos ? s_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    Token String() {
        Token t;
        t.kind = Token::kString;
        ++at_;
        while (at_ < s_.size() && s_[at_] != '"') {
            char c = s_[at_++];
            if (c == '\\' && at_ < s_.size()) {
                c = s_[at_++];
                // Takes up to three octal digits as one byte. "\317" goes 3, then 3 * 8 + 1 = 25,
                // then 25 * 8 + 7 = 207, a single Windows-1251 letter. An escape that is neither
                // octal, n nor t stands for the character itself, as in an escaped quote.
                if (c >= '0' && c <= '7') {
                    int v = c - '0';
                    for (int i = 0; i < 2 && at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '7'; ++i) {
                        v = v * 8 + (s_[at_++] - '0');
                    }
                    c = static_cast<char>(v);
                } else if (c == 'n') {
                    c = '\n';
                } else if (c == 't') {
                    c = '\t';
                }
            }
            t.text.push_back(c);
        }
        ++at_;  // the closing quote
        return t;
    }

    std::string_view s_;
    std::size_t at_ = 0;
};

using Names = std::map<std::string, long, std::less<>>;

Names ReadDefines(std::string_view header) {
    // The two button names are known even when the header does not define them; a #define of the
    // same name replaces the value, and the last one wins.
    Names names{{"IDOK", 1}, {"IDCANCEL", 2}};
    Lexer lex(header);
    for (Token t = lex.Next(); t.kind != Token::kEnd; t = lex.Next()) {
        if (t.kind != Token::kWord || t.text != "#define") continue;
        const Token name = lex.Next();
        Lexer rest(lex.RestOfLine());  // a define without a value ends on its line
        const Token value = rest.Next();
        // Defines without a plain number, such as include guards, are dropped, so a script that
        // uses such a name fails to resolve it.
        if (name.kind == Token::kWord && value.kind == Token::kNumber) names[name.text] = value.value;
    }
    return names;
}

// Reads one statement's comma-separated arguments: numbers, names and strings.
class Statement {
public:
    Statement(Lexer& lex, const Names& names) : lex_(lex), names_(names) {}

    bool Number(int& out) {
        Token t = lex_.Next();
        // The comma is optional, so the same call reads a statement's first argument and its later
        // ones.
        if (t.kind == Token::kPunct && t.text == ",") t = lex_.Next();
        if (t.kind == Token::kNumber) {
            out = static_cast<int>(t.value);
            return true;
        }
        if (t.kind == Token::kWord) {
            const auto it = names_.find(t.text);
            if (it == names_.end()) return false;
            out = static_cast<int>(it->second);
            return true;
        }
        return false;
    }

    bool Text(std::string& out) {
        Token t = lex_.Next();
        if (t.kind == Token::kPunct && t.text == ",") t = lex_.Next();
        if (t.kind != Token::kString) return false;
        // Conversion comes after the lexer has decoded the escapes, because an escape yields a raw
        // Windows-1251 byte.
        out = Cp1251ToUtf8(t.text);
        return true;
    }

    // The && chain fixes the reading order and stops at the first bad value, leaving the earlier
    // fields already set.
    bool Box(DialogControl& c) { return Number(c.x) && Number(c.y) && Number(c.width) && Number(c.height); }

private:
    Lexer& lex_;
    const Names& names_;
};

}  // namespace

std::vector<DialogResource> ParseDialogs(std::string_view script, std::string_view header) {
    const Names names = ReadDefines(header);
    std::vector<DialogResource> dialogs;
    Lexer lex(script);
    Statement args(lex, names);
    // A dialog's id stands before its keyword, as in "101 DIALOG 0, 0, 180, 60", so the last token
    // is kept until DIALOG turns up. The loop updates it on continue as well.
    Token previous;
    for (Token t = lex.Next(); t.kind != Token::kEnd; previous = t, t = lex.Next()) {
        if (t.kind == Token::kWord && t.text.front() == '#') {
            // Directive lines are passed over whole so that words in them are not taken for dialog
            // statements.
            lex.RestOfLine();
            continue;
        }
        if (t.kind != Token::kWord || t.text != "DIALOG") continue;
        DialogResource d;
        if (previous.kind == Token::kNumber) {
            d.id = static_cast<int>(previous.value);
        } else if (const auto it = names.find(previous.text); previous.kind == Token::kWord && it != names.end()) {
            d.id = static_cast<int>(it->second);
        } else {
            return dialogs;
        }
        DialogControl frame;
        if (!args.Box(frame)) return dialogs;
        // Only the size of the box is kept; the dialog's own position is read to get past it.
        d.width = frame.width;
        d.height = frame.height;
        bool open = false;
        for (Token w = lex.Next(); w.kind != Token::kEnd; w = lex.Next()) {
            // Statements without a branch below are passed over token by token. Quoted text is a
            // kString token, so a caption containing END cannot close the dialog.
            if (w.kind != Token::kWord) continue;
            if (w.text == "CAPTION") {
                if (!args.Text(d.caption)) return dialogs;
            } else if (w.text == "BEGIN") {
                open = true;
            } else if (w.text == "END") {
                break;
            } else if (open && (w.text == "PUSHBUTTON" || w.text == "DEFPUSHBUTTON" || w.text == "LTEXT")) {
                DialogControl c;
                c.kind = w.text == "LTEXT" ? DialogControl::kLabel : DialogControl::kButton;
                // Buttons and labels give text, id and box in this order; EDITTEXT below has no
                // text and starts with its id.
                if (!args.Text(c.text) || !args.Number(c.id) || !args.Box(c)) return dialogs;
                d.controls.push_back(c);
            } else if (open && w.text == "EDITTEXT") {
                DialogControl c;
                c.kind = DialogControl::kEdit;
                if (!args.Number(c.id) || !args.Box(c)) return dialogs;
                // Searches what is left of the line after the height, so the style counts only
                // when it stands on that same line.
                c.digits_only = lex.RestOfLine().find("ES_NUMBER") != std::string_view::npos;
                d.controls.push_back(c);
            }
        }
        dialogs.push_back(std::move(d));
    }
    return dialogs;
}

std::optional<DialogResource> FindPluginDialog(std::string_view plugin, int id) {
    // The resource script (and the header with its names) of each plug-in that has one.
    struct Source {
        std::string_view plugin, script, header;
    };
    static constexpr Source kSources[] = {{"SoftSplitter", "softsplit.rc", "dialog101.h"}};
    for (const Source& s : kSources) {
        if (s.plugin != plugin) continue;
        const std::string_view* script = FindEmbedded(s.script);
        const std::string_view* header = FindEmbedded(s.header);
        // Both files are required, since the ids in the script may be names that only the header
        // resolves.
        if (script == nullptr || header == nullptr) return std::nullopt;
        for (DialogResource& d : ParseDialogs(*script, *header)) {
            if (d.id == id) return std::move(d);
        }
    }
    return std::nullopt;
}

// Both ends of the range are inclusive; an empty result means that the field takes any text.
std::optional<std::pair<int, int>> FieldLimits(std::string_view plugin, int id) {
    constexpr int kSoftSplitterPercent = 1000;
    if (plugin == "SoftSplitter" && id == kSoftSplitterPercent) return std::pair{0, 100};
    return std::nullopt;
}

}  // namespace vexo::view
