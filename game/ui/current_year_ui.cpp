#include "game/ui/current_year_ui.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/player.hpp"

namespace UI {

void CurrentYearUI::OnCreate() {
    currentForm = Core::EvolutionForm::Gentleman;
    player = eng::Ref<Core::Player>(GetWorld().FindObjectOfType<Core::Player>());
    allYears.clear();
    for (const YearByType& entry : yearsByType)
        allYears.insert(allYears.end(), entry.Years.begin(), entry.Years.end());
    player->OnEvolutionRateChanged.Add(this, &CurrentYearUI::CalculateStep);
}

void CurrentYearUI::OnStart() { CalculateStep(player->EvolutionRate()); }

void CurrentYearUI::OnDestroy() {
    if (Core::Player* p = player.Get())
        p->OnEvolutionRateChanged.Remove(this, &CurrentYearUI::CalculateStep);
}

const std::vector<std::string>& CurrentYearUI::CurrentYears() const {
    return yearsByType.at(static_cast<size_t>(currentYearsEntry)).Years;
}

int CurrentYearUI::PositionInAllYears(const std::string& year) const {
    auto it = std::find(allYears.begin(), allYears.end(), year);
    return it == allYears.end() ? -1 : static_cast<int>(it - allYears.begin());
}

void CurrentYearUI::UpdateFormData() {
    Core::EvolutionForm form = player->CurrentEvolutionForm;
    // The first update loads the character's form whatever it is.
    if (formLoaded_ && form == currentForm) return;
    auto entry = std::find_if(yearsByType.begin(), yearsByType.end(),
                              [form](const YearByType& y) { return y.Form == form; });
    if (entry == yearsByType.end())
        throw std::runtime_error("no years for the form " + eng::EnumName(form) +
                                 " (no matching element)");
    currentForm = form;
    formStep = player->EvolutionStep() * 100;
    currentYearsEntry = static_cast<int>(entry - yearsByType.begin());
    formLoaded_ = true;
    currentYearStep = formStep / static_cast<float>(CurrentYears().size());
}

void CurrentYearUI::CalculateStep(float evolutionRate) {
    UpdateFormData();
    const std::vector<std::string>& years = CurrentYears();
    if (years.empty())
        throw std::out_of_range(Name() + ": the form " + eng::EnumName(currentForm) +
                                " has no years");
    // Single precision, in this order: the rate's place inside the form's band, in years.
    float form = static_cast<float>(static_cast<int>(currentForm));
    float count = static_cast<float>(years.size());
    float place = ((evolutionRate * 100.0f - formStep * form) / formStep) * count;
    // Rounding at a band's start, or a rate of 0 above the first form, lands outside the
    // band: the nearest year of the form is shown then.
    int last = static_cast<int>(years.size()) - 1;
    int index =
        std::isfinite(place)
            ? static_cast<int>(std::clamp(std::floor(place), 0.0f, static_cast<float>(last)))
            : 0;
    newCurrent = years.at(static_cast<size_t>(index));
    if (updateYearRoutine.Running()) {
        StopRoutine(updateYearRoutine);
        updateYearRoutine = {};
        ShowYear(newCurrent);
    }
    updateYearRoutine =
        StartRoutine(AnimateText(DURATION_PER_YEAR, years.at(static_cast<size_t>(index))));
}

// Every change of the label is traced, with the year it shows now.
void CurrentYearUI::ShowYear(const std::string& text) {
    if (yearText->text == text) return;
    yearText->text = text;
    eng::Trace::Emit("year", {{"year", text}});
}

eng::Routine CurrentYearUI::AnimateText(float durationPerOne, std::string newText) {
    int i = PositionInAllYears(yearText->text);
    // A label that shows no year counts from the first year of the current form.
    if (i < 0) i = PositionInAllYears(CurrentYears().front());
    int target = PositionInAllYears(newText);
    if (i >= 0 && target >= 0) {
        if (i < target) {
            for (; i <= target; ++i) {
                ShowYear(allYears.at(static_cast<size_t>(i)));
                co_await eng::Seconds{durationPerOne};
            }
        } else if (i > target) {
            for (; i >= target; --i) {
                ShowYear(allYears.at(static_cast<size_t>(i)));
                co_await eng::Seconds{durationPerOne};
            }
        }
    }
    ShowYear(newText);
    newCurrent = newText;
    updateYearRoutine = {};
}

}  // namespace UI
