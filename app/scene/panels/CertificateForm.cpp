/*
 * Builds a hidden-behind-a-dim card with two text fields and a submit button, and hands them out
 * through AppSceneObjects. Nothing here reads the fields or reacts to the button: code elsewhere
 * works through the pointers stored in `o`.
 */
#include "app/core/Texts.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/TapHandler.h"
#include "engine/SceneObject.h"
#include "engine/ui/TextInput.h"

using namespace SceneBuilders;
using T = AppTheme;

// The certificate's name and e-mail, over the course screen; its dim closes it.
void BuildCertificateForm(SceneObject& canvas, AppSceneObjects& o) {
    // Three grid steps stay free on each side of the card, which is why its frame below starts at
    // three and its width loses six.
    const float cardWidth = T::screenWidth - T::grid * 6;
    const float cardHeight = T::grid * 35;
    Panel panel = MakePanel(canvas, "CertificateForm", {T::grid * 3, T::grid * 16, cardWidth, cardHeight});
    o.certificateForm = panel.root;
    SceneObject& card = *panel.card;
    MakePanelTitle(card, "CertificateFormTitle", Texts::certificateFormTitle);
    const float x = T::grid * 2, width = cardWidth - 2 * x;
    o.certificateNameInput = &MakeTextField(card, "CertificateNameInput", {x, T::grid * 9, width, T::touchTarget},
                                            {Texts::certificateNamePlaceholder, true, InputContentType::standard, 200});
    // Addresses read left to right.
    o.certificateEmailInput = &MakeTextField(card, "CertificateEmailInput", {x, T::grid * 17, width, T::touchTarget},
                                             {Texts::certificateEmailPlaceholder, false, InputContentType::standard, 200});
    // Placed from the card's bottom edge, so a change of cardHeight moves the button with it,
    // while the fields keep their distance from the top.
    SceneObject& submit = MakeButton(card, "CertificateSubmitButton",
                                     {x, cardHeight - panelPadding - T::touchTarget, width, T::touchTarget},
                                     Texts::certificateSubmitLabel, T::accent, T::onAccent);
    o.certificateSubmitTap = submit.GetComponent<TapHandler>();
}
