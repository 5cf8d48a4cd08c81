// Reading JSON text into the ordered document the data format uses, twice as fast as
// Json::parse on the game's larger files (animation controllers, levels): members are
// gathered with their keys movable and each object and array is made once at its full
// size, where the stock reader grows each object a member at a time and copies every key
// it has read so far on each growth. The document is the same: members in file order, a
// repeated key keeps its first place and its last value, and bad text throws the same
// exception, with the same message, that Json::parse would. Text written plainly (most of
// the game's) does not even go through the stock lexer: see ReadPlainJsonDocument.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/data/registry.hpp"

namespace eng {

Json ReadJsonDocument(const std::string& text);
// The document of text written plainly (see PlainJsonReader), read without the stock
// lexer, which is most of the time of reading a big prefab: nothing where the text is not
// plain, or not JSON, and ReadJsonDocument then reads it the stock way, or throws its
// exception for it.
std::optional<Json> ReadPlainJsonDocument(std::string_view text);

// Where the list under `key` of a top-level object lies in the text, so that its items can
// be read one at a time: `list` is the list's [begin, end) (brackets included), `items`
// each item's. Nothing when the text is not that plain shape (another top level, the key
// twice or written with escapes, a value that is not a list, anything unexpected); even
// then the caller reads the whole text, and bad text is only found by reading it: the
// spans are only known to be right once the items and the rest of the text have read.
struct JsonListSpans {
    std::pair<size_t, size_t> list;
    std::vector<std::pair<size_t, size_t>> items;
};
std::optional<JsonListSpans> FindTopLevelList(std::string_view text, std::string_view key);

}  // namespace eng
