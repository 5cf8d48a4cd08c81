// Trace events from a braced list of fields: each value keeps its JSON kind, the fields
// follow frame, t and event in the order given, and nothing is converted while no trace
// is on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log/trace.hpp"

namespace {

struct Counted {
    int value;
};
// Counts the calls to to_json below. It outlives a single test, so the test sets it to 0 first.
int conversions = 0;
// The JSON library finds this function by its name and argument types, so neither can change
// freely. ordered_json keeps keys in the order they were inserted, which the key check relies on.
void to_json(nlohmann::ordered_json& j, const Counted& c) {
    ++conversions;
    j = {{"counted", c.value}};
}

TEST(TraceFields, KeepTheirKindAndOrderAndAreOnlyMadeWhenSomeoneListens) {
    const std::string name = "coin 7";
    const std::vector<std::string> files = {"a.json", "b.json"};
    conversions = 0;
    // The braced list is built before Emit is entered, so the count can stay 0 only if a field
    // holds its value unconverted until a sink wants it.
    eng::Trace::Emit("off", {{"c", Counted{1}}, {"name", name}});
    EXPECT_EQ(conversions, 0) << "no sink, no printing: nothing is built";

    eng::TraceCapture capture;
    eng::Trace::Emit("fields", {{"b", true},
                                {"i", -3},
                                {"u", size_t{4}},
                                {"f", 0.25f},
                                {"s", "lit"},
                                {"name", name},
                                {"files", files},
                                {"c", Counted{2}}});
    eng::Trace::Emit("bare");
    ASSERT_EQ(capture.Events().size(), 2u);
    const auto& e = capture.Events()[0];
    std::vector<std::string> keys;
    for (auto& [k, v] : e.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"frame", "t", "event", "b", "i", "u", "f", "s",
                                              "name", "files", "c"}));
    EXPECT_EQ(e.dump(),
              R"({"frame":0,"t":0.0,"event":"fields","b":true,"i":-3,"u":4,"f":0.25,"s":"lit",)"
              R"("name":"coin 7","files":["a.json","b.json"],"c":{"counted":2}})");
    // is_number_integer is also true for unsigned values, so the second half is needed to show
    // that -3 was kept as signed.
    EXPECT_TRUE(e["i"].is_number_integer() && !e["i"].is_number_unsigned());
    EXPECT_TRUE(e["u"].is_number_unsigned());
    EXPECT_TRUE(e["f"].is_number_float());
    // Only the captured event converted its Counted, and only once.
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(capture.Events()[1].dump(), R"({"frame":0,"t":0.0,"event":"bare"})");
}

}  // namespace
