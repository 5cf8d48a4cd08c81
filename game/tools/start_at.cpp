#include "game/tools/start_at.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/core/beloved.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/level_manager.hpp"
#include "game/core/player.hpp"
#include "game/utils/camera_follow.hpp"

namespace Game {

namespace {
// The game sets Start a moment after a level's first frame (0.05 s at boot); starting
// part-way before that would be undone by it.
constexpr double SETTLE_SECONDS = 0.1;
// Never closer to the finish line than this: the character must still run into it.
constexpr float FINISH_MARGIN = 1.0f;
}  // namespace

StartAt::StartAt(eng::World& world) : world_(world) {}

StartAt::~StartAt() {
    if (hook_) world_.RemovePhaseHook(hook_);
}

void StartAt::Start(float distance) {
    distance_ = std::max(0.0f, distance);
    // After the components' OnStart and Update of the frame, so the camera has planned its
    // opening shot (and can be told to skip it) and the player has found its collaborators.
    if (!hook_) hook_ = world_.AddPhaseHook(eng::Phase::Tweens, [this] { Tick(); });
}

void StartAt::Tick() {
    const eng::Scene* scene = world_.Scenes().ActiveScene();
    auto* gm = Core::GameManager::Instance();
    if (!scene || !gm || gm->Loading()) return;
    if (scene->handle != seenScene_) {
        seenScene_ = scene->handle;
        sceneSince_ = world_.time.time;
    }
    if (scene->handle == appliedScene_ || gm->State() != Core::GameState::Start) return;
    if (world_.time.time - sceneSince_ < SETTLE_SECONDS) return;
    appliedScene_ = scene->handle;

    auto* player = world_.FindObjectOfType<Core::Player>();
    auto* level = world_.FindObjectOfType<Core::LevelManager>();
    auto* camera = world_.FindObjectOfType<Utils::CameraFollow>();
    if (!player || !level || !camera || !level->CenterT()) {
        eng::Log::Error("--start-at: " + scene->name +
                        " lacks a player, a LevelManager or a follow camera; started as usual");
        return;
    }
    float z = distance_;
    const float room = level->TotalDistance() - FINISH_MARGIN;
    if (level->TotalDistance() > 0 && z > room) {
        z = std::max(0.0f, room);
        char text[160];
        std::snprintf(text, sizeof text,
                      "--start-at %.1f is past the finish of %s; starting at %.1f", distance_,
                      scene->name.c_str(), z);
        eng::Log::Warning(text);
    }
    player->SkipAhead(z);
    const glm::vec3 p = player->GetTransform().Position();
    level->CenterT()->SetPosition({level->middleXOffset, 0, p.z + level->middleZOffset});
    camera->SkipIntro();
    if (auto* beloved = world_.FindObjectOfType<Core::Beloved>()) beloved->SetIdle();
    eng::Trace::Emit("start_at", {{"scene", scene->name}, {"distance", z}});
    gm->SetState(Core::GameState::Playing);
}

}  // namespace Game
