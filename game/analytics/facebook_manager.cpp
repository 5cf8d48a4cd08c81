/*
 * Starts the social SDK when the manager is created and records the app activation, at once if the
 * SDK is already initialized, otherwise from the init callback.
 */
#include "game/analytics/facebook_manager.hpp"

#include "engine/analytics/analytics.hpp"
#include "engine/log/log.hpp"

void FacebookManager::OnCreate() {
    Singleton::OnCreate();
    auto& social = GetWorld().Get<eng::Analytics>().social;
    if (social.IsInitialized()) {
        social.ActivateApp();
        return;
    }
    eng::Ref<FacebookManager> self(this);
    // The callback can come after this manager is gone, so it checks a Ref instead of using a bare
    // this.
    social.Init([self] {
        if (self) self->InitCallback();
    });
}

void FacebookManager::InitCallback() {
    auto& social = GetWorld().Get<eng::Analytics>().social;
    if (social.IsInitialized())
        social.ActivateApp();
    else
        eng::Log::Debug("Failed to Initialize the Facebook SDK");
}
