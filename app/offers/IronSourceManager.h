#pragma once
// Ad mediation. The ad service comes with the offers work; for now the operations that
// sign-in and the video container call are recorded as service calls.

#include "engine/Singleton.h"

class IronSourceManager final : public Singleton<IronSourceManager> {
public:
    void InitIronSource();
    void ShowInterstitial();
    void ShowRewardedVideo();
};
