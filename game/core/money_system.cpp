/*
 * Holds the coin balance, passes each change through SetMoney to trace and announce it, and keeps
 * it in the stored settings.
 */
#include "game/core/money_system.hpp"

#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "game/utils/saturate.hpp"

namespace Core {

void MoneySystem::SetMoney(int value) {
    money = value;
    eng::Trace::Emit("money", {{"money", value}});
    if (OnMoneyChanged.HasSubscribers()) OnMoneyChanged.Raise(value);
}

void MoneySystem::AddMoney(int amount) {
    bool clamped = false;
    int value = Utils::SaturatingAdd(money, amount, clamped);
    // The balance stays at the limit, and the warning appears once rather than with every further
    // coin.
    if (clamped && !warnedFull) {
        warnedFull = true;
        eng::Log::Warning("The coin balance is at its limit (" + std::to_string(value) +
                          "); further coins are not counted.");
    }
    SetMoney(value);
}

void MoneySystem::OnCreate() {
    Singleton::OnCreate();
    auto& prefs = GetWorld().prefs;
    // With no stored balance, the initial value stays and nothing is announced.
    if (prefs.HasKey("Money")) SetMoney(prefs.GetInt("Money"));
}

void MoneySystem::Save() { GetWorld().prefs.SetInt("Money", money); }

void MoneySystem::OnBackground(bool paused) {
    if (paused) Save();
}

void MoneySystem::OnQuit() { Save(); }

}  // namespace Core
