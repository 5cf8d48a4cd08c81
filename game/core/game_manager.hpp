// GameManager: owns the game state and announces every change of it, decides which
// level comes next, loads level scenes and keeps the level progress in stored settings.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/event/event.hpp"
#include "game/core/game_state.hpp"
#include "game/utils/singleton.hpp"

namespace Core {

class GameManager : public Utils::Singleton<GameManager> {
public:
    int CurrentLevel = 0;
    int CurrentLevelIndex = 0;
    std::string CurrentSceneName;
    eng::Event<GameState> OnStateChanged;
    eng::Event<> OnLevelLoaded;

    GameState State() const { return state; }
    void SetState(GameState value);

    // Adds `method` to OnStateChanged and records it, so that the next level load
    // removes it before the new level's components subscribe.
    template <class T>
    void SubscribeToStateChange(T* target, void (T::*method)(GameState)) {
        OnStateChanged.Add(target, method);
        stateChangeSubscribers.push_back(
            [this, target, method] { OnStateChanged.Remove(target, method); });
    }

    void Restart();
    void NextLevel();
    // The designer's live reload: loads the level in play again from its files, leaving
    // the level order and the stored progress as they are.
    void ReloadActiveLevel();
    bool Loading() const { return loading; }
    bool LoopedOrder() const { return loopedOrder; }
    int PreviousLevelIndex() const { return previousLevelIndex; }

    void OnCreate() override;
    void OnStart() override;
    void OnBackground(bool paused) override;
    void OnQuit() override;

    static void Reflect(eng::TypeBuilder<GameManager>& t) {
        ReflectSingleton(t);
        t.Method("Restart", &GameManager::Restart).Method("NextLevel", &GameManager::NextLevel);
    }

    // Exposed for tests and tools.
    bool Load();
    void Save();

private:
    int SceneCount() const;
    eng::Routine LoadLevel(std::string levelName);
    void StartLoad(const std::string& levelName);
    void ClearSubscribers();
    void IncrementCurrentIndex();
    int GetRandomSceneIndex();
    void LogEventsOnStateChange(GameState state);
    static void LogFBEvent(const std::string& eventName);

    GameState state = GameState::Start;
    std::vector<std::function<void()>> stateChangeSubscribers;
    bool loopedOrder = false;
    int previousLevelIndex = 0;
    bool loading = false;
    bool warnedLevelLimit = false;
};

}  // namespace Core
