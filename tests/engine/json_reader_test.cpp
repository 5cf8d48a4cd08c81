// The fast document reader must give exactly what Json::parse gives: the same values of
// the same kinds in the same order, and for bad text the same exception and message
// (which the content problems quote).
#include "engine/data/json_reader.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/resources/content.hpp"
#include "tests/engine/damage.hpp"

namespace {

// Every value with its kind, members in order: "{a:u1,b:[f0.5,s\"x\"]}".
std::string Shape(const eng::Json& j) {
    switch (j.type()) {
        case eng::Json::value_t::object: {
            std::string out = "{";
            for (auto& [k, v] : j.items()) out += k + ":" + Shape(v) + ",";
            return out + "}";
        }
        case eng::Json::value_t::array: {
            std::string out = "[";
            for (auto& v : j) out += Shape(v) + ",";
            return out + "]";
        }
        case eng::Json::value_t::number_integer:
            return "i" + j.dump();
        case eng::Json::value_t::number_unsigned:
            return "u" + j.dump();
        case eng::Json::value_t::number_float:
            return "f" + j.dump();
        default:
            return j.dump();
    }
}

template <class Read>
std::string Outcome(Read read, const std::string& text) {
    try {
        return "ok " + Shape(read(text));
    } catch (const eng::Json::parse_error& e) {
        return std::string("parse_error ") + e.what();
    } catch (const eng::Json::out_of_range& e) {
        return std::string("out_of_range ") + e.what();
    } catch (const eng::Json::exception& e) {
        return std::string("other ") + e.what();
    }
}

TEST(JsonReader, ReadsExactlyWhatTheStockReaderReads) {
    const char* cases[] = {
        R"({"b": 1, "a": [1, -2, 3.5, 1e2, 18446744073709551615, -9223372036854775808]})",
        R"({"same": 1, "other": true, "same": {"x": null}})",  // repeated key: first place, last
                                                               // value
        R"([[], {}, [[[]]], {"a": {"b": {"c": []}}}])",
        R"("\u00e9\ud83d\ude00 \"quoted\" \\ \/ \n")",
        R"({"": 0, "k": "", "nested": [{"z": 1, "a": 2}, {"a": 3, "z": 4}]})",
        R"(  42  )",
        R"(null)",
        "{\"keys\": [[0.0, [42, 0, 0]], [0.5, [45, 0, 1.5]]]}",
        // Bad text: the same error at the same place.
        "",
        "{",
        R"({"a": 1,})",
        R"({"a" 1})",
        R"([1, 2] [3])",
        R"([1e400])",
        R"({"a": tru})",
        "[\"\x01\"]",
        R"(// comment
           {"a": 1})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Outcome(eng::ReadJsonDocument, text),
                  Outcome([](const std::string& t) { return eng::Json::parse(t); }, text));
    }
    // What the cases are there for: the repeated key, the overflow.
    EXPECT_EQ(Outcome(eng::ReadJsonDocument, cases[1]), R"(ok {same:{x:null,},other:true,})");
    EXPECT_EQ(Outcome(eng::ReadJsonDocument, "[1e400]").rfind("out_of_range", 0), 0u);
}

// Most of the game's text is read by the plain reader, which the table above hardly
// reaches; damaged copies of it must still come out as the stock reader has them, read or
// refused with the same message.
TEST(JsonReader, TheGamesFilesReadPlainAndDamagedCopiesAsTheStockReaderReadsThem) {
    eng::ContentStore content;
    content.AddRoot(eng::ContentStore::DefaultRoot());
    auto stock = [](const std::string& t) { return eng::Json::parse(t); };
    std::vector<std::string> files;
    for (const char* rel : {"prefabs/player.json", "anim/character.json", "scenes/Level 1.json",
                            "prefabs/track/wall.json", "prefabs/track/bomb.json"}) {
        const auto text = content.ReadText(rel);
        ASSERT_TRUE(text) << rel;
        const auto plain = eng::ReadPlainJsonDocument(*text);
        ASSERT_TRUE(plain) << rel;
        EXPECT_EQ("ok " + Shape(*plain), Outcome(stock, *text)) << rel;
        if (text->size() < 8000) files.push_back(*text);
    }
    std::mt19937 rng(1617);
    const std::string bytes = "0123456789.-+eE,:[]{}\" \\tnulx\x7f\xc3";
    int readPlain = 0;
    for (int n = 0; n < 1500; ++n) {
        std::string t = files[rng() % files.size()];
        damage::OneByte(t, rng, bytes);
        readPlain += eng::ReadPlainJsonDocument(t).has_value();
        ASSERT_EQ(Outcome(eng::ReadJsonDocument, t), Outcome(stock, t)) << t;
    }
    EXPECT_GT(readPlain, 300);  // the comparison above reached the plain reader
}

TEST(JsonReader, DeepNestingIsReadWithoutRecursion) {
    std::string text(100000, '[');
    text += std::string(100000, ']');
    eng::Json j = eng::ReadJsonDocument(text);
    int depth = 0;
    for (const eng::Json* at = &j; at->is_array() && !at->empty(); at = &(*at)[0]) ++depth;
    EXPECT_EQ(depth, 99999);
}

}  // namespace
