#pragma once
// The country picker of the WhatsApp-number form: fills the drop-down with one flag per
// country, selects the country the geolocation service reports, and hands the selected
// flag's code to the form.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/account/CountryFlags.h"
#include "engine/Ref.h"
#include "engine/Singleton.h"
#include "platform/http/HttpClient.h"

class Dropdown;

class CountryCodeHelper final : public Singleton<CountryCodeHelper> {
public:
    // The picker; each option shows a flag and its code.
    Ref<Dropdown> dropDown;
    // One flag per country, in picker order; a flag's name is the country's code.
    std::vector<CountryFlag> flags;
    // Flag name -> option index, built when the picker is filled.
    std::map<std::string, std::int32_t> countries;

    void Start() override;
    void GetUserCountry();
    void OnGetCountryCompelete(const HttpRequest* request, const HttpResponse* response);
    // Selects the option named by the code; else "EG"; else keeps the selection.
    void SetCountryValue(const std::string& value);
    std::string GetCountryValue();

    static constexpr const char* fallbackCountry = "EG";

private:
    bool FillPicker();
};
