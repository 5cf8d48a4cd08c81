/*
 * Turns parsed JSON into the house layout and rewrites files in it. FormatJson gives the document
 * to Block, which asks Inline for the one-line form of a value and breaks the value up only when
 * that form is too long or the value is a scene root. FormatFile wraps this with reading, parsing,
 * comparing and replacing, and returns JSON errors as text in its result.
 */
#include "game/tools/format.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace Game {
namespace fs = std::filesystem;

namespace {

// Recursive one-line form, with a space after each colon and comma: {"a":[1,2]} becomes {"a": [1,
// 2]}. Throws on text that is not valid UTF-8, which FormatFile catches.
std::string Inline(const eng::Json& v) {
    if (v.is_object()) {
        if (v.empty()) return "{}";
        std::string s = "{";
        bool first = true;
        for (auto& [k, x] : v.items()) {
            if (!first) s += ", ";
            first = false;
            // The key is dumped as a JSON string so that its quotes and escapes come out right.
            s += eng::Json(k).dump() + ": " + Inline(x);
        }
        return s + "}";
    }
    if (v.is_array()) {
        if (v.empty()) return "[]";
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + Inline(v[i]);
        return s + "]";
    }
    // Non-ASCII text stays as written rather than turning into \u escapes.
    return v.dump(-1, ' ', false, eng::Json::error_handler_t::strict);
}

// One to four items, all plain numbers. An empty list or one with a nested value does not count.
bool IsVector(const eng::Json& v) {
    if (!v.is_array() || v.empty() || v.size() > 4) return false;
    for (const auto& x : v)
        if (!x.is_number()) return false;
    return true;
}

// `column` is where the value starts; `indent` the indentation of its own line.
std::string Block(const eng::Json& v, int indent, int column, bool sceneRoot) {
    std::string one = Inline(v);
    // A root that holds "objects" is broken up even if it would fit on one line.
    bool isList = sceneRoot && v.is_object() && v.contains("objects");
    // A value starting at column 12 stays whole up to 88 characters; a comma after it is not
    // counted.
    if (!isList && (!v.is_structured() || IsVector(v) || column + one.size() <= FORMAT_WIDTH))
        return one;
    const std::string pad(indent + 2, ' ');
    std::string s;
    if (v.is_object()) {
        s = "{\n";
        bool first = true;
        for (auto& [k, x] : v.items()) {
            if (!first) s += ",\n";
            first = false;
            std::string key = eng::Json(k).dump() + ": ";
            s += pad + key;
            if (sceneRoot && k == "objects" && x.is_array()) {
                // One object per line, each whole.
                s += "[\n";
                for (size_t i = 0; i < x.size(); ++i)
                    s += pad + "  " + Inline(x[i]) + (i + 1 < x.size() ? ",\n" : "\n");
                s += pad + "]";
            } else {
                // The value starts after the indentation and its key: in the root, "name": takes 8
                // characters with its space, so the column is 2 + 8 = 10.
                s += Block(x, indent + 2, indent + 2 + static_cast<int>(key.size()), false);
            }
        }
        return s + "\n" + std::string(indent, ' ') + "}";
    }
    s = "[\n";
    for (size_t i = 0; i < v.size(); ++i)
        s += pad + Block(v[i], indent + 2, indent + 2, false) + (i + 1 < v.size() ? ",\n" : "\n");
    return s + std::string(indent, ' ') + "]";
}

}  // namespace

std::string FormatJson(const eng::Json& doc) { return Block(doc, 0, 0, true) + "\n"; }

FormatFileResult FormatFile(const std::string& path, bool checkOnly) {
    FormatFileResult r;
    // Binary, so line ends are compared as they are; a file with CRLF counts as changed.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.error = "cannot read the file";
        return r;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    in.close();
    const std::string text = ss.str();
    eng::Json doc;
    try {
        doc = eng::Json::parse(text);
    } catch (const eng::Json::exception& e) {
        std::string what = e.what();
        // The library's messages open with a bracketed exception id; only the text after it is
        // kept.
        if (auto close = what.find("] "); close != std::string::npos) what = what.substr(close + 2);
        r.error = "not valid JSON: " + what;
        return r;
    }
    std::string out;
    try {
        out = FormatJson(doc);
    } catch (const eng::Json::exception& e) {
        r.error = std::string("cannot write it back: ") + e.what();  // text that is not UTF-8
        return r;
    }
    r.changed = out != text;
    // A check succeeds even when the layout differs, so the caller has to look at `changed` as
    // well.
    if (checkOnly || !r.changed) {
        r.ok = true;
        return r;
    }
    fs::path target(path);
    fs::path temp = target;
    // Beside the target, so the rename stays within one file system.
    temp += ".formatting";
    {
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
        o << out;
        // Closed before the test, since a failed write may show only when the buffer is flushed.
        o.close();
        if (!o) {
            std::error_code ec;
            fs::remove(temp, ec);
            r.error = "cannot write " + temp.string();
            return r;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        r.error = "cannot replace the file: " + ec.message();
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace Game
