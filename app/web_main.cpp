// The web entry: boots the game in the page and hands the frame loop to the browser.
// The page's address may ask for the run trace on the console (?trace=1), the built-in
// bot (?bot=1, with ?levels=N and ?outcome=love|notbad|sadness|die|any) or force the
// input mode (?touch=0 or 1).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/platform_info.hpp"
#include "engine/platform/web/local_storage_prefs.hpp"
#include "engine/platform/web/web_platform.hpp"
#include "game/boot.hpp"
#include "game/bot/bot.hpp"

namespace {

void Start(void*) {
    using eng::WebPage::Flag;
    eng::Trace::SetPrinting(Flag("trace", 0) == 1);

    eng::WorldConfig config;
    config.contentRoots = {"/content"};  // packed with the build
    // The world lives as long as the page; the browser keeps calling its frames.
    auto* world = new eng::World(config);
    world->prefs.Open(std::make_unique<eng::LocalStoragePrefsStore>());

    auto& platform = world->Get<eng::PlatformInfo>();
    platform.name = "web";
    int touch = Flag("touch", -1);
    platform.touchInterface = touch == -1 ? eng::WebPage::IsTouchDevice() : touch == 1;

    // The boot runs in steps of its own once the page has its WebGL context.
    auto steps = std::make_shared<Game::BootSteps>(*world);
    auto boot = [world, steps, info = &platform](
                    const std::function<bool()>& more) -> std::optional<std::string> {
        if (!steps->Step(more)) return std::nullopt;
        if (!steps->Result().ok) return steps->Result().error;
        if (Flag("bot", 0) == 1) {
            Game::BotOptions options;
            options.levels = std::clamp(Flag("levels", 1), 1, 100);
            std::string outcome = eng::WebPage::Word("outcome");
            if (!outcome.empty() && !Game::BotOutcomeFromName(outcome, options.outcome))
                eng::Log::Warning("?outcome=" + outcome +
                                  " is not an ending the bot knows; it plays for any.");
            options.touch = info->touchInterface;
            world->Get<Game::Bot>().Start(options);
        }
        return std::string();
    };
    eng::WebOptions web;
    eng::StartWeb(*world, web, boot);
}

}  // namespace

// The runtime has just run the static constructors in this task of the browser: the game
// starts in the next one.
int main() {
    emscripten_async_call(Start, nullptr, 0);
    return 0;
}
