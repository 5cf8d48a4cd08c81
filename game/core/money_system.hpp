// MoneySystem: the coin balance, kept for the whole run and in stored settings.
#pragma once
#include "engine/event/event.hpp"
#include "game/utils/singleton.hpp"

namespace Core {

class MoneySystem : public Utils::Singleton<MoneySystem> {
public:
    eng::Event<int> OnMoneyChanged;

    int Money() const { return money; }
    // Every write raises OnMoneyChanged, even with the current value.
    void SetMoney(int value);

    void OnCreate() override;
    void OnBackground(bool paused) override;
    void OnQuit() override;
    void Save();

    static void Reflect(eng::TypeBuilder<MoneySystem>& t) { ReflectSingleton(t); }

private:
    int money = 0;
};

}  // namespace Core
