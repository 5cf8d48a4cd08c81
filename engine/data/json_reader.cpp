/*
 * Turns JSON text into a document, and can find the items of a top-level list without reading
 * them. ReadJsonDocument first tries ReadPlainJsonDocument, where ReadPlain turns the text into
 * events for a DocumentBuilder; if that gives nothing, it starts again with a new builder fed by
 * nlohmann's parser. Both ways end in the same builder, so member order and repeated keys come out
 * alike. FindTopLevelList stands apart and uses a Skimmer, which matches quotes and brackets only.
 */
#include "engine/data/json_reader.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/data/plain_json.hpp"

namespace eng {
namespace {

// The reader's events (nlohmann's SAX interface) turned into the document. One level of
// the stack per open object or array; a level keeps its storage for the next container
// opened at that depth.
class DocumentBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return Put(Json(nullptr)); }
    bool boolean(bool v) { return Put(Json(v)); }
    bool number_integer(number_integer_t v) { return Put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return Put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return Put(Json(v)); }
    bool string(string_t& v) { return Put(Json(std::move(v))); }
    bool binary(binary_t& v) { return Put(Json::binary(std::move(v))); }
    // The size passed in is not used; a container is sized from the values gathered by the time it
    // closes.
    bool start_object(std::size_t) {
        Open();
        return true;
    }
    bool key(string_t& k) {
        // A key arrives before its value, and a nested container is put here only when it closes,
        // so keys and values pair up by index.
        levels_[depth_ - 1].keys.push_back(std::move(k));
        return true;
    }
    bool end_object() {
        // Stepping down first makes the Put at the end store the object in its parent, or as the
        // result at depth 0.
        Level& level = levels_[--depth_];
        Json object(Json::value_t::object);
        auto& members = *object.get_ptr<Json::object_t*>();
        members.reserve(level.values.size());
        for (size_t i = 0; i < level.values.size(); ++i) {
            // {"a":1,"b":2,"a":3} gives a = 3, then b = 2. The search is linear, so its cost grows
            // with the square of the member count. The key is moved only after the comparison,
            // when it proves new.
            auto same = std::find_if(members.begin(), members.end(),
                                     [&](const auto& m) { return m.first == level.keys[i]; });
            if (same != members.end())
                same->second = std::move(level.values[i]);
            else
                members.emplace_back(std::move(level.keys[i]), std::move(level.values[i]));
        }
        // Without this the next container at this depth would begin with the moved-from values
        // left here.
        level.values.clear();
        level.keys.clear();
        return Put(std::move(object));
    }
    bool start_array(std::size_t) {
        Open();
        return true;
    }
    bool end_array() {
        Level& level = levels_[--depth_];
        Json array(Json::value_t::array);
        auto& items = *array.get_ptr<Json::array_t*>();
        items.reserve(level.values.size());
        for (Json& v : level.values) items.push_back(std::move(v));
        level.values.clear();
        return Put(std::move(array));
    }
    // The exception the stock reader throws, of its own type.
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw e;
    }

    // Moves the document out, so it is good for one call, after the last event.
    Json Take() { return std::move(result_); }

private:
    struct Level {
        std::vector<Json> values;
        std::vector<std::string> keys;  // objects: one per value
    };
    // Adding a level can move the others, so a reference to a Level must not be held across this
    // call.
    void Open() {
        if (depth_ == levels_.size()) levels_.emplace_back();
        ++depth_;
    }
    // Always true, since false would tell the parser to stop.
    bool Put(Json&& v) {
        if (depth_ == 0)
            result_ = std::move(v);
        else
            levels_[depth_ - 1].values.push_back(std::move(v));
        return true;
    }
    std::vector<Level> levels_;
    size_t depth_ = 0;
    Json result_;
};

// A quick pass over JSON text that finds where values begin and end without reading
// them: strings are skipped with their escapes, lists and objects by matching brackets.
class Skimmer {
public:
    explicit Skimmer(std::string_view text) : t_(text) {}
    size_t At() const { return at_; }
    bool AtEnd() const { return at_ == t_.size(); }
    void Space() {
        while (at_ < t_.size() &&
               (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\n' || t_[at_] == '\r'))
            ++at_;
    }
    // Steps over `c` when it comes next.
    bool Take(char c) {
        if (at_ >= t_.size() || t_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool Next(char c) const { return at_ < t_.size() && t_[at_] == c; }
    // A string from its opening quote; `escaped` tells whether it holds a backslash.
    bool String(bool& escaped) {
        escaped = false;
        if (!Take('"')) return false;
        while (at_ < t_.size()) {
            const char c = t_[at_++];
            if (c == '"') return true;
            if (c == '\\') {
                escaped = true;
                if (at_++ >= t_.size()) return false;
            }
        }
        return false;
    }
    // One value of any kind.
    bool Value() {
        if (at_ >= t_.size()) return false;
        const char c = t_[at_];
        bool escaped = false;
        if (c == '"') return String(escaped);
        if (c == '{' || c == '[') {
            // For {"a":[1]} this grows to "}" and then "}]", and empties in reverse.
            std::string open;  // the closing bracket each open one waits for
            do {
                const char d = t_[at_];
                if (d == '"') {
                    if (!String(escaped)) return false;
                    // In a do-while this jumps to the condition, so the end of the text is still
                    // checked; String has already moved past the quotes.
                    continue;
                }
                if (d == '{' || d == '[') open.push_back(d == '{' ? '}' : ']');
                if (d == '}' || d == ']') {
                    // `open` is never empty here: the loop starts on an opening bracket and ends
                    // as soon as the last one is closed.
                    if (open.back() != d) return false;
                    open.pop_back();
                }
                ++at_;
            } while (!open.empty() && at_ < t_.size());
            return open.empty();
        }
        // A number or word runs to the next delimiter and is not checked, so 12x passes. An empty
        // run fails, which is how [1,] is refused.
        const size_t start = at_;
        while (at_ < t_.size() && !Delimiter(t_[at_])) ++at_;
        return at_ > start;
    }

private:
    static bool Delimiter(char c) {
        return c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\n' ||
               c == '\r' || c == ':' || c == '"' || c == '{' || c == '[';
    }
    std::string_view t_;
    size_t at_ = 0;
};

// The items of the list that starts here.
std::optional<JsonListSpans> ListSpans(Skimmer& s) {
    // For "[1, 20]" at position 0 the items are {1, 2} and {4, 6}, and the list is {0, 7}.
    JsonListSpans spans;
    const size_t begin = s.At();
    if (!s.Take('[')) return std::nullopt;
    s.Space();
    if (!s.Take(']')) {
        for (;;) {
            s.Space();
            const size_t item = s.At();
            if (!s.Value()) return std::nullopt;
            spans.items.emplace_back(item, s.At());
            s.Space();
            if (s.Take(',')) continue;
            if (s.Take(']')) break;
            return std::nullopt;
        }
    }
    spans.list = {begin, s.At()};
    return spans;
}

}  // namespace

std::optional<JsonListSpans> FindTopLevelList(std::string_view text, std::string_view key) {
    Skimmer s(text);
    std::optional<JsonListSpans> found;
    s.Space();
    if (!s.Take('{')) return std::nullopt;
    s.Space();
    if (!s.Take('}')) {
        for (;;) {
            s.Space();
            const size_t start = s.At();
            bool escaped = false;
            // A key with escapes could spell `key` in a way the comparison below would not see, so
            // the search gives up.
            if (!s.String(escaped) || escaped) return std::nullopt;
            // Cuts off both quotes: for "ab" starting at 5, At() is 9, which leaves two characters
            // from 6.
            const std::string_view name = text.substr(start + 1, s.At() - start - 2);
            s.Space();
            if (!s.Take(':')) return std::nullopt;
            s.Space();
            if (name == key) {
                // When a key is repeated the document keeps its last value, so the spans of the
                // first list would be the wrong ones.
                if (found || !s.Next('[')) return std::nullopt;
                found = ListSpans(s);
                if (!found) return std::nullopt;
            } else if (!s.Value()) {
                return std::nullopt;
            }
            s.Space();
            if (s.Take(',')) continue;
            if (s.Take('}')) break;
            return std::nullopt;
        }
    }
    s.Space();
    if (!s.AtEnd()) return std::nullopt;
    return found;
}

namespace {

constexpr size_t MAX_PLAIN_DEPTH = 512;  // deeper text is left to the stock reader

// Keeps its nesting in `closers` instead of recursing, so depth costs no call stack. After false
// the builder may be half filled and has to be thrown away.
bool ReadPlain(std::string_view text, DocumentBuilder& b) {
    PlainJsonReader r(text);
    std::string closers;  // what each open object or list waits for
    std::string s;        // the builder takes strings from a string it may move from
    auto key = [&] {
        std::string_view k;
        if (!r.String(k) || !r.Take(':')) return false;
        s.assign(k);
        return b.key(s);
    };
    auto scalar = [&] {
        switch (r.Peek()) {
            case '"': {
                std::string_view v;
                if (!r.String(v)) return false;
                s.assign(v);
                return b.string(s);
            }
            case 't':
            case 'f': {
                bool v;
                return r.Bool(v) && b.boolean(v);
            }
            case 'n':
                return r.Null() && b.null();
            default: {
                PlainNumber n;
                if (!r.Number(n)) return false;
                if (!n.integer) return b.number_float(n.value, s);
                if (!n.negative) return b.number_unsigned(n.magnitude);
                // The plain reader allows at most 18 digits in an integer, so the negation cannot
                // overflow. Other integers go in as unsigned, the kind the stock parser gives
                // them.
                return b.number_integer(-static_cast<Json::number_integer_t>(n.magnitude));
            }
        }
    };
    for (;;) {
        // A value; an object or a list opens here and its first item comes next.
        if (r.Take('{') || r.Take('[')) {
            // Either bracket may have matched, so the character just passed tells which.
            const bool object = text[r.At() - 1] == '{';
            object ? b.start_object(0) : b.start_array(0);
            // An empty container is closed at once and never enters `closers`, so it does not
            // count towards the depth limit.
            if (!r.Take(object ? '}' : ']')) {
                if (closers.size() == MAX_PLAIN_DEPTH) return false;
                closers.push_back(object ? '}' : ']');
                if (object && !key()) return false;
                continue;
            }
            object ? b.end_object() : b.end_array();
        } else if (!scalar()) {
            return false;
        }
        // After a value: the next item, or the end of what encloses it.
        for (;;) {
            // With nothing left open the document is complete, and it counts only if no other text
            // follows.
            if (closers.empty()) return r.AtEnd();
            if (r.Take(',')) {
                // The key is read here so that the outer loop begins at a value for objects and
                // lists alike.
                if (closers.back() == '}' && !key()) return false;
                break;
            }
            if (!r.Take(closers.back())) return false;
            closers.back() == '}' ? b.end_object() : b.end_array();
            // The closed container is itself a value in the one around it, so the loop goes round
            // again: [[1]] closes twice in a row.
            closers.pop_back();
        }
    }
}

}  // namespace

std::optional<Json> ReadPlainJsonDocument(std::string_view text) {
    DocumentBuilder builder;
    if (!ReadPlain(text, builder)) return std::nullopt;
    return builder.Take();
}

Json ReadJsonDocument(const std::string& text) {
    if (auto plain = ReadPlainJsonDocument(text)) return std::move(*plain);
    DocumentBuilder builder;
    // The returned flag is not needed, as bad text leaves through the exception thrown in
    // parse_error.
    Json::sax_parse(text, &builder);
    return builder.Take();
}

}  // namespace eng
