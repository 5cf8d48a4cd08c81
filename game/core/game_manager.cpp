/*
 * Carries the game from state to state and from level to level. A win moves the stored index,
 * scene name and level number forward, so a later load request simply opens CurrentSceneName.
 * Loading runs as a routine that drops the old level's state subscriptions, announces the loaded
 * level and returns to Start. Progress is written to the settings when StartLoad runs, when the
 * game goes to the background and when it quits.
 */
#include "game/core/game_manager.hpp"

#include "engine/analytics/analytics.hpp"
#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/core/money_system.hpp"
#include "game/utils/saturate.hpp"
#include "game/utils/util.hpp"

namespace Core {

using Utils::Util;

void GameManager::OnCreate() {
    Singleton::OnCreate();
    previousLevelIndex = 0;
    CurrentLevel = 1;
    CurrentLevelIndex = 0;
    CurrentSceneName = Util::SceneNameFromIndex(0).value_or("");
    stateChangeSubscribers.clear();
    GetWorld().haptics.SetEnabled(true);
}

void GameManager::OnStart() {
    bool stored = Load();
    if (stored && CurrentLevel != 1) {
        StartLoad(CurrentSceneName);
    } else {
        Util::Invoke(
            this, [this] { SetState(GameState::Start); }, 0.05f);
    }
    Util::Invoke(
        this, [this] { SetState(GameState::Start); }, 0.05f);
}

// Setting the current state again does nothing. On a win the order matters: subscribers and the
// log still see the level just played, and only then does the progress move on. Winning level 4
// logs "Level 4 Completed!" and leaves CurrentLevel at 5.
void GameManager::SetState(GameState value) {
    if (value == state) return;
    state = value;
    eng::Trace::Emit("state", {{"state", eng::EnumName(value)}});
    if (OnStateChanged.HasSubscribers()) OnStateChanged.Raise(value);
    LogEventsOnStateChange(state);
    if (state == GameState::Win) IncrementCurrentIndex();
}

void GameManager::Restart() {
    if (loading) return;
    StartLoad(CurrentSceneName);
}

// The same load as Restart: after a win CurrentSceneName already names the following level, while
// after a loss it still names the one just played.
void GameManager::NextLevel() {
    if (loading) return;
    StartLoad(CurrentSceneName);
}

void GameManager::ReloadActiveLevel() {
    if (loading) return;
    const eng::Scene* active = GetWorld().Scenes().ActiveScene();
    if (!active) return;
    // Goes straight to LoadLevel, because StartLoad could replace the scene name and would save.
    StartRoutine(LoadLevel(active->name));
}

void GameManager::StartLoad(const std::string& levelName) {
    // Callers pass CurrentSceneName by reference and the fallback below overwrites it, so the
    // requested name is copied first.
    std::string name = levelName;
    auto& scenes = GetWorld().Scenes();
    if (!scenes.IndexOfName(name)) {
        // A stored name that names no scene of the build (an update renamed the levels):
        // fall back to the stored index, else to the first scene.
        int index = (CurrentLevelIndex >= 0 && CurrentLevelIndex < scenes.SceneCount())
                        ? CurrentLevelIndex
                        : 0;
        std::string fallback = Util::SceneNameFromIndex(index).value_or("");
        eng::Log::Warning("Level \"" + name + "\" is not in the build list; loading \"" + fallback +
                          "\" instead.");
        CurrentLevelIndex = index;
        CurrentSceneName = fallback;
        name = fallback;
    }
    // Progress and coins are stored whenever a level load starts, so a crash or a
    // killed process loses at most the level being played.
    Save();
    if (auto* money = MoneySystem::Registered()) money->Save();
    StartRoutine(LoadLevel(name));
}

// The name is taken by value because the routine can outlive the caller's string. While loading is
// set, Restart, NextLevel and ReloadActiveLevel return at once; a load that cannot start clears it
// again so that they keep working.
eng::Routine GameManager::LoadLevel(std::string levelName) {
    loading = true;
    auto op = GetWorld().Scenes().LoadSceneAsync(levelName);
    if (!op) {
        loading = false;
        co_return;
    }
    while (op->Progress() <= 0.89f) co_await eng::NextFrame{};
    loading = false;
    // Old subscriptions go before the announcements, so components of the level being left are not
    // called for the new level's Start.
    ClearSubscribers();
    if (OnLevelLoaded.HasSubscribers()) OnLevelLoaded.Raise();
    SetState(GameState::Start);
}

// Removes just the handlers added through SubscribeToStateChange; one added directly to
// OnStateChanged stays.
void GameManager::ClearSubscribers() {
    for (auto& remove : stateChangeSubscribers) remove();
    stateChangeSubscribers.clear();
}

int GameManager::SceneCount() const { return GetWorld().Scenes().SceneCount(); }

void GameManager::IncrementCurrentIndex() {
    // Must be set before a random pick, which uses it to avoid repeating the level just won.
    previousLevelIndex = CurrentLevelIndex;
    if (!loopedOrder) {
        // An index read from stored settings may be anything; past the end it loops.
        if (CurrentLevelIndex < INT_MAX) CurrentLevelIndex = CurrentLevelIndex + 1;
        // With 5 scenes, winning index 4 gives 5, which is past the end. From then on the order is
        // random, and this first pick is anything but 4.
        if (CurrentLevelIndex >= SceneCount()) {
            loopedOrder = true;
            CurrentLevelIndex = GetRandomSceneIndex();
        }
    } else {
        CurrentLevelIndex = GetRandomSceneIndex();
    }
    // If the index has no scene name, the current name is kept.
    CurrentSceneName = Util::SceneNameFromIndex(CurrentLevelIndex).value_or(CurrentSceneName);
    bool clamped = false;
    CurrentLevel = Utils::SaturatingAdd(CurrentLevel, 1, clamped);
    if (clamped && !warnedLevelLimit) {
        warnedLevelLimit = true;
        eng::Log::Warning("The level number is at its limit (" + std::to_string(CurrentLevel) +
                          "); it stays there.");
    }
}

int GameManager::GetRandomSceneIndex() {
    int count = SceneCount();
    // With a single scene the loop below could keep drawing the same index forever.
    if (count <= 1) return previousLevelIndex;
    int index;
    do {
        index = GetWorld().random.Range(0, count);
    } while (index == previousLevelIndex);
    return index;
}

bool GameManager::Load() {
    auto& prefs = GetWorld().prefs;
    // CurrentLevel stands for the whole record: without it nothing is read and the values set at
    // creation remain.
    if (!prefs.HasKey("CurrentLevel")) return false;
    CurrentLevel = prefs.GetInt("CurrentLevel", 1);
    CurrentLevelIndex = prefs.GetInt("CurrentLevelIndex", 0);
    CurrentSceneName = prefs.GetString("CurrentSceneName", "Level 1");
    loopedOrder = prefs.GetInt("loopedOrder", 0) == 1;
    previousLevelIndex = prefs.GetInt("previousLevelIndex", 0);
    return true;
}

void GameManager::Save() {
    auto& prefs = GetWorld().prefs;
    prefs.SetInt("CurrentLevel", CurrentLevel);
    prefs.SetInt("CurrentLevelIndex", CurrentLevelIndex);
    prefs.SetString("CurrentSceneName", CurrentSceneName);
    prefs.SetInt("loopedOrder", loopedOrder ? 1 : 0);
    prefs.SetInt("previousLevelIndex", previousLevelIndex);
}

void GameManager::OnBackground(bool paused) {
    if (paused) Save();
}

void GameManager::OnQuit() { Save(); }

void GameManager::LogEventsOnStateChange(GameState s) {
    // Uses the level number from before a win advances it, since SetState logs first.
    std::string prefix = "Level " + std::to_string(CurrentLevel);
    auto& mobile = GetWorld().Get<eng::Analytics>().mobile;
    switch (s) {
        case GameState::Waiting:
            LogFBEvent(prefix + " Started!");
            mobile.ReportEvent(prefix + " Started!");
            mobile.SendEventsBuffer();
            break;
        case GameState::Win:
            LogFBEvent(prefix + " Completed!");
            mobile.ReportEvent(prefix + " Completed!");
            mobile.SendEventsBuffer();
            break;
        case GameState::Lose:
            LogFBEvent(prefix + " Failed!");
            break;
        default:
            break;
    }
}

void GameManager::LogFBEvent(const std::string& eventName) {
    // A static method has no component to ask for its world, so it goes through the current one.
    auto& social = eng::World::Current().Get<eng::Analytics>().social;
    if (social.IsInitialized()) social.LogAppEvent(eventName);
    eng::Log::Debug(eventName);
    eng::Trace::Emit("analytics", {{"name", eventName}});
}

}  // namespace Core
