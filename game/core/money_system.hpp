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
    // Adds to the balance, which stops at the largest storable value (said once in the log).
    void AddMoney(int amount);

    void OnCreate() override;
    void OnBackground(bool paused) override;
    void OnQuit() override;
    void Save();

    static void Reflect(eng::TypeBuilder<MoneySystem>& t) { ReflectSingleton(t); }

private:
    int money = 0;
    bool warnedFull = false;
};

}  // namespace Core
