/*
 * Builds a card with a country dropdown, a phone number field and a save button, and stores
 * pointers to them in the shared scene objects. No country options are filled in here, so the
 * dropdown's spoken label has to cope with nothing being selected.
 */
#include "app/core/Texts.h"
#include "app/scene/AccessibleLabels.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/TapHandler.h"
#include "engine/SceneObject.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/TextInput.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildWhatsAppPanel(SceneObject& canvas, AppSceneObjects& o) {
    // The card starts three grids in, so taking six off the width leaves an equal margin on the
    // other side.
    const float cardWidth = T::screenWidth - T::grid * 6;
    const float cardHeight = T::grid * 35;
    Panel panel = MakePanel(canvas, "WhatsAppPanel", {T::grid * 3, T::grid * 18, cardWidth, cardHeight});
    o.whatsAppPanel = panel.root;
    SceneObject& card = *panel.card;
    MakePanelTitle(card, "WhatsAppPanelTitle", Texts::whatsAppPanelTitle);
    const float x = T::grid * 2, width = cardWidth - 2 * x;

    SceneObject& dropdownObject = card.CreateChild("CountryDropdown");
    dropdownObject.Rect().SetFrame(x, T::grid * 9, width, T::touchTarget);
    Dropdown& dropdown = dropdownObject.AddComponent<Dropdown>();
    dropdown.SetColor(T::secondarySurface);
    dropdown.itemHeight = T::touchTarget;
    o.countryDropdown = &dropdown;
    Semantics& picker = Describe(dropdownObject, SemanticRole::dropDown);
    // Both callbacks reach the dropdown through a Ref and test it on each call. They follow the
    // current selection, and without a dropdown they give the bare country label and a state that
    // is not expanded.
    Ref<Dropdown> dropdownRef(&dropdown);
    picker.labelSource = [dropdownRef]() -> std::string {
        const Dropdown* d = dropdownRef.Get();
        const DropdownOption* selected = d ? d->SelectedOption() : nullptr;
        return selected ? std::string(AccessibleLabels::country) + "، " + selected->Spoken() : AccessibleLabels::country;
    };
    picker.stateSource = [dropdownRef] {
        SemanticState state;
        const Dropdown* d = dropdownRef.Get();
        state.expanded = d && d->IsExpanded();
        return state;
    };

    // Phone digits read left to right.
    o.whatsAppInput = &MakeTextField(card, "WhatsAppInput", {x, T::grid * 17, width, T::touchTarget},
                                     {Texts::whatsAppNumberPlaceholder, false, InputContentType::phoneNumber, 20});

    // Placed from the card's foot, so a change of cardHeight moves the button but not the field or
    // dropdown, which are placed from the top.
    SceneObject& submit = MakeButton(card, "WhatsAppSubmitButton",
                                     {x, cardHeight - panelPadding - T::touchTarget, width, T::touchTarget},
                                     Texts::saveLabel, T::accent, T::onAccent);
    o.whatsAppSubmitButton = &submit;
    o.whatsAppSubmitTap = submit.GetComponent<TapHandler>();
}
