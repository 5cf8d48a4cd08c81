// PartnerEraUI: teaches the goal in the opening shot. Over the partner's head it shows
// the partner's own era (the middle year of its form's list in the year display, so the
// same years the run counts through) with a heart, and it keeps the character's own year
// label out of that shot, so the two are never read as one. When the opening shot ends
// the era fades out and the character's year fades in where it always stands.
#pragma once
#include <string>

#include "engine/data/registry.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace eng {
class Text;
}
namespace Core {
class Beloved;
}

namespace UI {

class CurrentYearUI;

class PartnerEraUI : public eng::Component {
public:
    eng::Ref<eng::Text> label;
    eng::Ref<CurrentYearUI> yearDisplay;  // where each form's years come from
    eng::Ref<eng::Text> characterYear;    // kept hidden while the era is shown
    std::string suffix = " \u2665";
    float heightAboveHead = 0.8f;  // world units between the partner's head and the label
    float fadeDuration = 0.4f;

    // What the label says: the partner form's year and the suffix.
    const std::string& EraText() const { return era_; }

    void OnStart() override;
    void AfterFrame() override;

    static void Reflect(eng::TypeBuilder<PartnerEraUI>& t) {
        t.Field("label", &PartnerEraUI::label)
            .Field("yearDisplay", &PartnerEraUI::yearDisplay)
            .Field("characterYear", &PartnerEraUI::characterYear);
        t.Field("suffix", &PartnerEraUI::suffix)
            .Field("heightAboveHead", &PartnerEraUI::heightAboveHead)
            .Field("fadeDuration", &PartnerEraUI::fadeDuration);
    }

private:
    eng::Ref<Core::Beloved> beloved_;
    std::string era_;
    float shown_ = 1;  // 1: the era is up, the character's year hidden
    float labelAlpha_ = 1, yearAlpha_ = 1;
};

}  // namespace UI
