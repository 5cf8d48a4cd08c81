// GameAnalyticsManager: starts the game-analytics SDK, and again on each answer of the
// tracking-consent prompt.
#pragma once
#include "game/utils/singleton.hpp"

// The game-analytics SDK's tracking-consent listener.
class IGameAnalyticsATTListener {
public:
    // Virtual, so deleting a listener through this interface runs the derived destructor.
    virtual ~IGameAnalyticsATTListener() = default;
    virtual void GameAnalyticsATTListenerNotDetermined() = 0;
    virtual void GameAnalyticsATTListenerRestricted() = 0;
    virtual void GameAnalyticsATTListenerDenied() = 0;
    virtual void GameAnalyticsATTListenerAuthorized() = 0;
};

class GameAnalyticsManager : public Utils::Singleton<GameAnalyticsManager>,
                             public IGameAnalyticsATTListener {
public:
    // Does not wait for a consent answer, so the SDK call can come before the prompt is answered.
    void OnStart() override;
    // The answer itself is not passed on: all four handlers make the same call, a denial included.
    void GameAnalyticsATTListenerNotDetermined() override { Initialize(); }
    void GameAnalyticsATTListenerRestricted() override { Initialize(); }
    void GameAnalyticsATTListenerDenied() override { Initialize(); }
    void GameAnalyticsATTListenerAuthorized() override { Initialize(); }
    static void Reflect(eng::TypeBuilder<GameAnalyticsManager>& t) { ReflectSingleton(t); }

private:
    // Can run more than once, from OnStart and again from a consent answer.
    void Initialize();
};
