// The plain reader of animation clips is only a shortcut: whatever it reads must be what
// the full reader (the document, then the controller's checks) builds, to the bit, and it
// must decline every clip the full reader finds a fault in, so that the fault is reported
// as before. Numbers are where a shortcut goes wrong quietly, so they get a test of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/data/json_reader.hpp"
#include "engine/data/plain_json.hpp"
#include "engine/loop/world.hpp"
#include "tests/engine/anim_compare.hpp"
#include "tests/engine/damage.hpp"

namespace {

// The full reader's clip: false when the text does not read or the controller's reader
// reports any problem.
bool FullRead(const std::string& text, eng::AnimClip& out, std::string& why) {
    eng::Json item;
    try {
        item = eng::Json::parse(text);  // the stock reader
    } catch (const eng::Json::exception& e) {
        why = e.what();
        return false;
    }
    eng::Json state = eng::Json::object();
    state["name"] = "S";
    state["clip"] = item.is_object() && item.contains("name") ? item["name"] : eng::Json("?");
    eng::Json doc = eng::Json::object();
    doc["clips"] = eng::Json::array({item});
    doc["states"] = eng::Json::array({state});
    eng::Problems problems;
    auto controller = eng::AnimatorController::Parse(doc, "anim/c.json", problems);
    why = problems.Report();
    if (!controller) return false;
    out = controller->clips.at(0);
    return true;
}

TEST(PlainJsonNumbers, EveryNumberItReadsIsTheFullReadersDoubleToTheBit) {
    std::mt19937 rng(16);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int read = 0;
    for (int n = 0; n < 20000; ++n) {
        // Up to 20 digits, a point anywhere, an exponent now and then: both sides of every
        // limit of the shortcut.
        std::string s = pick(0, 3) == 0 ? "-" : "";
        const int digits = pick(1, 20);
        const int point = pick(0, 2) ? pick(1, digits) : digits;
        for (int d = 0; d < digits; ++d) {
            if (d == point && d < digits) s += '.';
            s += static_cast<char>('0' + (d == 0 && point > 1 ? pick(1, 9) : pick(0, 9)));
        }
        if (pick(0, 4) == 0) s += (pick(0, 1) ? "e" : "E") + std::to_string(pick(-30, 30));
        const double full = eng::Json::parse(s).get<double>();
        double plain = 0;
        eng::PlainJsonReader r(s);
        if (!r.Number(plain)) continue;
        ++read;
        ASSERT_TRUE(r.AtEnd()) << s;
        ASSERT_EQ(std::memcmp(&plain, &full, sizeof(double)), 0)
            << s << ": " << plain << " against " << full;
    }
    // The shortcut is taken for most numbers of this mix, not declined throughout.
    EXPECT_GT(read, 10000);
    // Signs of zero, the exact edge of the shortcut, and what the full reader keeps as an
    // integer, as a table.
    struct Case {
        const char* text;
        bool plain;
    };
    for (const Case& c : {Case{"-0", true},
                          {"-0.0", true},
                          {"0e-400", true},
                          {"-0e5", true},
                          {"123456789012345", true},
                          {"0.123456789012345", true},
                          {"1234567890123456", true},
                          {"0.1234567890123456", true},
                          {"999999999999999999", true},
                          {"9999999999999999999", false},
                          {"1e22", true},
                          {"1e23", true},
                          {"5e-22", true},
                          {"5e-23", true},
                          {"0.000001", true},
                          {"1E+2", true},
                          {"1e-400", true},
                          {"1e400", false},
                          {"-1e309", false},
                          {"1e99999", false}}) {
        double plain = 0;
        eng::PlainJsonReader r(c.text);
        ASSERT_EQ(r.Number(plain), c.plain) << c.text;
        if (!c.plain) continue;
        const double full = eng::Json::parse(c.text).get<double>();
        EXPECT_EQ(std::memcmp(&plain, &full, sizeof(double)), 0) << c.text;
    }
    // Not JSON numbers at all: declined, so the full reader reports them.
    for (const char* text : {"01", "1.", ".5", "-", "+1", "1e", "1e+", "- 1", "0x10"}) {
        double plain = 0;
        eng::PlainJsonReader r(text);
        EXPECT_FALSE(r.Number(plain) && r.AtEnd()) << text;
    }
}

TEST(PlainClip, ReadsWhatTheFullReaderBuildsOrDeclinesAndLeavesTheReportToIt) {
    const std::string keys = R"("keys": [[0, [0, 0, 0]], [0.5, [10, -90, 3.25]], [1, [0, 0, 0]]])";
    auto clip = [](const std::string& members) { return "{" + members + "}"; };
    const std::string head = R"("name": "Run", "length": 1, )";
    auto track = [](const std::string& members) { return "{" + members + "}"; };
    const std::string arm = R"("path": "Ape/Arm", "property": "rotation", )";
    struct Case {
        const char* what;
        std::string text;
        bool plain;  // read by the plain reader
        bool sound;  // read by the full reader without a problem
    };
    const Case CASES[] = {
        // Read plain, and the same to the bit.
        {"a smooth rotation across the loop's seam",
         clip(head + R"("tracks": [)" + track(arm + R"("interpolation": "smooth", )" + keys) + "]"),
         true, true},
        {"every property and interpolation",
         clip(head + R"("loop": false, "tracks": [)" +
              track(R"("path": "", "property": "position", "interpolation": "linear", )" + keys) +
              ", " +
              track(R"("path": "A", "property": "scale", "interpolation": "step", )" + keys) +
              ", " + track(R"("path": "A", "property": "rotation", )" + keys) + "]"),
         true, true},
        {"the tracks first, the loop flag last",
         clip(R"("tracks": [)" +
              track(R"("keys": [[0, [1, 2, 3]], [0.25, [4, 5, 6]], [1, [1, 2, 3]]], )"
                    R"("interpolation": "smooth", "property": "position", "path": "P")") +
              R"(], "length": 1, "name": "Run", "loop": false)"),
         true, true},
        {"no loop flag",
         clip(head + R"("tracks": [)" + track(arm + R"("interpolation": "smooth", )" + keys) + "]"),
         true, true},
        {"no tracks", clip(R"("name": "Run", "length": 2.5)"), true, true},
        {"an empty list of tracks", clip(head + R"("tracks": [])"), true, true},
        {"a last key a rounding past the length, held at the length",
         clip(head + R"("tracks": [)" +
              track(arm + R"("keys": [[0, [0, 0, 0]], [1.0000005, [1, 1, 1]]])") + "]"),
         true, true},
        {"signs of zero and exponents",
         clip(R"("name": "Run", "length": 1e0, "tracks": [)" +
              track(arm + R"("keys": [[-0.0, [-0, -0.0, 1E2]], [2.5e-1, [0.000125, 1e6, -1e6]]])") +
              "]"),
         true, true},
        {"a number of 16 significant digits",
         clip(R"("name": "Run", "length": 0.6000000000000001)"), true, true},
        {"every kind of whitespace", "\t{\r\n \"name\" :\"Run\" ,\n\"length\"\t: 1 }\n", true,
         true},
        // Sound, but not plain: the full reader reads them.
        {"a key given twice in a track (the full reader keeps the last)",
         clip(head + R"("tracks": [)" + track(arm + R"("path": "B", )" + keys) + "]"), false, true},
        {"an escape in a path",
         clip(head + R"("tracks": [{"path": "Ape\/Arm", "property": "rotation", )" + keys + "}]"),
         false, true},
        {"a name that is not ASCII", clip("\"name\": \"Zw\xc3\xb6lf\", \"length\": 1"), false,
         true},
        {"a key given twice", clip(R"("name": "Run", "length": 1, "length": 2)"), false, true},
        // Faults: declined, and the full reader reports them.
        {"a key past the length",
         clip(head + R"("tracks": [)" +
              track(arm + R"("keys": [[0, [0, 0, 0]], [1.01, [1, 1, 1]]])") + "]"),
         false, false},
        {"keys at the same time",
         clip(head + R"("tracks": [)" +
              track(arm + R"("keys": [[0.5, [0, 0, 0]], [0.5, [1, 1, 1]]])") + "]"),
         false, false},
        {"a negative time",
         clip(head + R"("tracks": [)" + track(arm + R"("keys": [[-0.5, [0, 0, 0]]])") + "]"), false,
         false},
        {"a value too large",
         clip(head + R"("tracks": [)" + track(arm + R"("keys": [[0, [0, 1000001, 0]]])") + "]"),
         false, false},
        {"a value of two numbers",
         clip(head + R"("tracks": [)" + track(arm + R"("keys": [[0, [0, 1]]])") + "]"), false,
         false},
        {"a key of three items",
         clip(head + R"("tracks": [)" + track(arm + R"("keys": [[0, [0, 1, 2], 3]])") + "]"), false,
         false},
        {"no keys", clip(head + R"("tracks": [)" + track(arm + R"("keys": [])") + "]"), false,
         false},
        {"no path",
         clip(head + R"("tracks": [)" + track(R"("property": "rotation", )" + keys) + "]"), false,
         false},
        {"no property", clip(head + R"("tracks": [)" + track(R"("path": "A", )" + keys) + "]"),
         false, false},
        {"an unknown property",
         clip(head + R"("tracks": [)" + track(R"("path": "A", "property": "colour", )" + keys) +
              "]"),
         false, false},
        {"an unknown interpolation",
         clip(head + R"("tracks": [)" + track(arm + R"("interpolation": "cubic", )" + keys) + "]"),
         false, false},
        {"an unknown key in a track",
         clip(head + R"("tracks": [)" + track(arm + R"("weight": 1, )" + keys) + "]"), false,
         false},
        {"a second track on one channel",
         clip(head + R"("tracks": [)" + track(arm + keys) + ", " + track(arm + keys) + "]"), false,
         false},
        {"a track that is not an object", clip(head + R"("tracks": [[]])"), false, false},
        {"tracks that are not a list", clip(head + R"("tracks": {})"), false, false},
        {"an unknown key in the clip", clip(head + R"("speed": 2)"), false, false},
        {"no name", clip(R"("length": 1)"), false, false},
        {"an empty name", clip(R"("name": "", "length": 1)"), false, false},
        {"a length of 0", clip(R"("name": "Run", "length": 0)"), false, false},
        {"a loop flag that is a number", clip(head + R"("loop": 1)"), false, false},
        {"a trailing comma", clip(R"("name": "Run", "length": 1,)"), false, false},
        {"text after the clip", clip(R"("name": "Run", "length": 1)") + " x", false, false},
        {"a number with a leading zero", clip(R"("name": "Run", "length": 01)"), false, false},
    };
    for (const Case& c : CASES) {
        eng::AnimClip full, plain;
        std::string why;
        EXPECT_EQ(FullRead(c.text, full, why), c.sound) << c.what << ": " << why;
        ASSERT_EQ(eng::ReadPlainClip(c.text, plain), c.plain) << c.what;
        if (c.plain) {
            EXPECT_EQ(anim_compare::ClipDifferences(plain, full), "") << c.what;
        }
    }
}

// Random damage to the game's own clips (a byte changed, dropped or doubled): wherever the
// plain reader still reads a clip, the full reader must read it without a fault and build
// the same clip.
TEST(PlainClip, DamagedGameClipsAreReadPlainOnlyWhereTheFullReaderFindsNoFault) {
    eng::World world;
    const auto text = world.content.ReadText("anim/character.json");
    ASSERT_TRUE(text);
    const auto spans = eng::FindTopLevelList(*text, "clips");
    ASSERT_TRUE(spans && !spans->items.empty());
    std::vector<std::string> clips;
    for (auto [begin, end] : spans->items) clips.push_back(text->substr(begin, end - begin));
    // The undamaged clips are all read plain.
    for (const std::string& c : clips) {
        eng::AnimClip full, plain;
        std::string why;
        ASSERT_TRUE(FullRead(c, full, why)) << why;
        ASSERT_TRUE(eng::ReadPlainClip(c, plain));
        EXPECT_EQ(anim_compare::ClipDifferences(plain, full), "");
    }
    std::mt19937 rng(1624);
    const std::string bytes = "0123456789.-+eE,:[]{}\" \\tx";
    int stillPlain = 0;
    for (int n = 0; n < 1000; ++n) {
        std::string c = clips[rng() % clips.size()];
        damage::OneByte(c, rng, bytes);
        eng::AnimClip plain;
        if (!eng::ReadPlainClip(c, plain)) continue;
        ++stillPlain;
        eng::AnimClip full;
        std::string why;
        ASSERT_TRUE(FullRead(c, full, why)) << "read plain, but: " << why << "\n" << c;
        ASSERT_EQ(anim_compare::ClipDifferences(plain, full), "") << c;
    }
    // Most damage to the digits leaves a sound clip: the check above has run many times.
    EXPECT_GT(stillPlain, 150);
}

}  // namespace
