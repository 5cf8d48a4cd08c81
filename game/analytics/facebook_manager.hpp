// FacebookManager: starts the social app-events SDK and records app activations.
#pragma once
#include "game/utils/singleton.hpp"

class FacebookManager : public Utils::Singleton<FacebookManager> {
public:
    void OnCreate() override;
    static void Reflect(eng::TypeBuilder<FacebookManager>& t) { ReflectSingleton(t); }

private:
    void InitCallback();
};
