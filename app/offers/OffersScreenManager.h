#pragma once
// The points screen; its loading comes with the offers work.

#include "engine/Singleton.h"

class OffersScreenManager final : public Singleton<OffersScreenManager> {
public:
    void InitializeOffersScreen();
};
