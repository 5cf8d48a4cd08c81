#include "engine/data/json_reader.hpp"

#include <algorithm>
#include <utility>
#include <vector>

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
    bool start_object(std::size_t) {
        Open();
        return true;
    }
    bool key(string_t& k) {
        levels_[depth_ - 1].keys.push_back(std::move(k));
        return true;
    }
    bool end_object() {
        Level& level = levels_[--depth_];
        Json object(Json::value_t::object);
        auto& members = *object.get_ptr<Json::object_t*>();
        members.reserve(level.values.size());
        for (size_t i = 0; i < level.values.size(); ++i) {
            auto same = std::find_if(members.begin(), members.end(),
                                     [&](const auto& m) { return m.first == level.keys[i]; });
            if (same != members.end())
                same->second = std::move(level.values[i]);
            else
                members.emplace_back(std::move(level.keys[i]), std::move(level.values[i]));
        }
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

    Json Take() { return std::move(result_); }

private:
    struct Level {
        std::vector<Json> values;
        std::vector<std::string> keys;  // objects: one per value
    };
    void Open() {
        if (depth_ == levels_.size()) levels_.emplace_back();
        ++depth_;
    }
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

}  // namespace

Json ReadJsonDocument(const std::string& text) {
    DocumentBuilder builder;
    Json::sax_parse(text, &builder);
    return builder.Take();
}

}  // namespace eng
