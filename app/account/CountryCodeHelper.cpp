#include "app/account/CountryCodeHelper.h"

std::string CountryCodeHelper::GetCountryValue() { return {}; }
void CountryCodeHelper::SetCountryValue(const std::string&) {}
