// The built-in bot: plays the game like a person would. It reads the level (the gates,
// walls, hazards and the partner's form) to choose a line that reaches the asked outcome,
// but it acts only through the input layer — taps, swipes or keys — never on game state.
#pragma once
#include <string>
#include <vector>

#include "engine/loop/world.hpp"

namespace Game {

enum class BotOutcome { Any, Love, NotBad, Sadness, Die };
bool BotOutcomeFromName(const std::string& name, BotOutcome& out);

struct BotOptions {
    int levels = 1;  // levels to finish before stopping
    BotOutcome outcome = BotOutcome::Any;
    bool touch = true;  // swipe with a finger (false: hold the arrow keys)
    bool printSummary = true;
};

struct BotLevelResult {
    int level = 0;
    std::string scene;
    std::string outcome;  // love, notbad, sadness, die
    int coins = 0;        // balance at the end of the level
    double seconds = 0;   // game time of the level
};

class Bot : public eng::Service {
public:
    explicit Bot(eng::World& world);
    ~Bot() override;
    void Start(const BotOptions& options);
    bool Done() const { return done_; }
    const std::vector<BotLevelResult>& Results() const { return results_; }

private:
    struct Impl;
    void Tick();
    eng::World& world_;
    BotOptions options_;
    std::vector<BotLevelResult> results_;
    bool done_ = false;
    int hook_ = 0;
    Impl* impl_ = nullptr;
};

}  // namespace Game
