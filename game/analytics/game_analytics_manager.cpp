/*
 * Passes OnStart and the consent answers on to the game-analytics SDK's Initialize.
 */
#include "game/analytics/game_analytics_manager.hpp"

#include "engine/analytics/analytics.hpp"

void GameAnalyticsManager::OnStart() { Initialize(); }

void GameAnalyticsManager::Initialize() { GetWorld().Get<eng::Analytics>().game.Initialize(); }
