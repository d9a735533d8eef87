/*
 * Fills the country picker and then preselects the user's country from an IP lookup. Filling and
 * the lookup run in sequence, and a failed fill cancels the lookup because there would be no
 * option to select. Filling also builds the map from flag name to option index, and the
 * asynchronous reply later uses that map to turn a country code into a picker position. Failed
 * lookups raise an alert and leave the selection as it was.
 */
#include "app/account/CountryCodeHelper.h"

#include "app/account/CountryLookup.h"
#include "app/account/CountryNames.h"
#include "app/core/NotificationsManager.h"
#include "app/core/Texts.h"
#include "engine/ui/Dropdown.h"
#include "platform/services/IpGeolocation.h"
#include "platform/system/Log.h"

void CountryCodeHelper::Start() {
    if (FillPicker()) GetUserCountry();
}

bool CountryCodeHelper::FillPicker() {
    Dropdown* picker = dropDown.Get();
    if (!picker) {
        LogError("Country picker: no drop-down to fill");
        return false;
    }
    picker->ClearOptions();
    std::vector<DropdownOption> options;
    options.reserve(flags.size());
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const CountryFlag& flag = flags[i];
        // The map value is the option's position, so options must be added in the order of the
        // flags: for flags EG, SA, the code "SA" maps to 1. emplace refuses a name already
        // present, and the early return comes before AddOptions, so no partial list reaches the
        // picker.
        if (!countries.emplace(flag.name, static_cast<std::int32_t>(i)).second) {
            LogError("Country picker: flag \"" + flag.name + "\" appears twice; the picker stays empty");
            return false;
        }
        options.push_back({flag.name, flag.sprite, CountryNames::Arabic(flag.name)});
    }
    picker->AddOptions(options);
    return true;
}

void CountryCodeHelper::GetUserCountry() {
    const bool sent = SendCountryLookup("Country picker", [ref = Ref<CountryCodeHelper>(this)](const HttpRequest& request, const HttpResponse* response) {
        if (auto* helper = ref.Get()) helper->OnGetCountryCompelete(&request, response);
    });
    if (!sent) NotificationsManager::Instance().ShowAlert(Texts::shortFailure, Texts::warningTitle, Texts::okButton);
}

void CountryCodeHelper::OnGetCountryCompelete(const HttpRequest*, const HttpResponse* response) {
    // A null response means no reply came; both that and a reply without a country end in the
    // alert below.
    const std::optional<std::string> country = IpGeolocation::ReadCountry(response);
    if (!country) {
        LogError(response ? "Country picker: geolocation reply has no \"country\"" : "Country picker: geolocation request got no reply");
        NotificationsManager::Instance().ShowAlert(Texts::signInFailure, Texts::warningTitle, Texts::okButton);
        return;
    }
    SetCountryValue(*country);
    LogInfo("Country Name: " + *country);
}

void CountryCodeHelper::SetCountryValue(const std::string& value) {
    Dropdown* picker = dropDown.Get();
    if (!picker) return;
    auto it = countries.find(value);
    // With flags EG, SA, a reported "SA" selects 1, while an unlisted "BR" falls back to "EG" and
    // selects 0.
    if (it == countries.end()) it = countries.find(fallbackCountry);
    if (it == countries.end()) {
        LogWarning("Country picker: no flag for the reported country nor the fallback; selection kept");
        return;
    }
    picker->SetValue(it->second);
}

std::string CountryCodeHelper::GetCountryValue() {
    Dropdown* picker = dropDown.Get();
    if (!picker) return {};
    LogInfo("selected: " + std::to_string(picker->Value()));
    // With nothing selected the result is an empty string, the same as with no picker.
    const DropdownOption* selected = picker->SelectedOption();
    return selected ? selected->text : std::string();
}
