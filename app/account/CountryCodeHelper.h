#pragma once
// FIXME: placeholder declaring the operations other managers call; its owner fills it in.

#include <optional>
#include <string>

#include "engine/Singleton.h"

class SceneObject;
class TextureImage;

class CountryCodeHelper final : public Singleton<CountryCodeHelper> {
public:
    std::string GetCountryValue();
    void SetCountryValue(const std::string& value);
};
