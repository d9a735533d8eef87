/*
 * Gives each ad unit a fixed lowercase name, and "unknown" for values outside the enum.
 */
#include "platform/services/AdService.h"

const char* AdUnitName(AdUnit unit)
{
    switch (unit) {
    case AdUnit::rewardedVideo:
        return "rewarded_video";
    case AdUnit::interstitial:
        return "interstitial";
    case AdUnit::offerwall:
        return "offerwall";
    }
    return "unknown";
}
