// CurrentYearUI: the calendar year that matches the character's evolution rate. Each
// form has its own years; a new year is reached by counting through the years between.
#pragma once
#include <string>
#include <vector>

#include "engine/data/registry.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"
#include "engine/routine/routine.hpp"
#include "game/core/game_types_enums.hpp"

namespace eng {
class Text;
}
namespace Core {
class Player;
}

namespace UI {

struct YearByType {
    Core::EvolutionForm Form = Core::EvolutionForm::Ape;
    std::vector<std::string> Years;

    static void Reflect(eng::TypeBuilder<YearByType>& t) {
        t.Field("Form", &YearByType::Form).Field("Years", &YearByType::Years);
    }
};

class CurrentYearUI : public eng::Component {
public:
    static constexpr float DURATION_PER_YEAR = 0.075f;

    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

    // The year last chosen, every year in counting order, and whether a count runs.
    const std::string& NewCurrent() const { return newCurrent; }
    const std::vector<std::string>& AllYears() const { return allYears; }
    bool Counting() const { return updateYearRoutine.Running(); }

    static void Reflect(eng::TypeBuilder<CurrentYearUI>& t) {
        t.Field("yearText", &CurrentYearUI::yearText)
            .Field("yearsByType", &CurrentYearUI::yearsByType);
    }

    eng::Ref<eng::Text> yearText;
    std::vector<YearByType> yearsByType;

private:
    void CalculateStep(float evolutionRate);
    void UpdateFormData();
    eng::Routine AnimateText(float durationPerOne, std::string newText);
    void ShowYear(const std::string& text);
    const std::vector<std::string>& CurrentYears() const;
    int PositionInAllYears(const std::string& year) const;

    float formStep = 0;
    float currentYearStep = 0;
    Core::EvolutionForm currentForm = Core::EvolutionForm::Gentleman;
    bool formLoaded_ = false;
    eng::Ref<Core::Player> player;
    int currentYearsEntry = -1;  // the entry of yearsByType whose years are current
    eng::RoutineHandle updateYearRoutine;
    std::vector<std::string> allYears;
    std::string newCurrent;
};

}  // namespace UI
