#pragma once
// The points screen: every opening reads the balance from the server's profile, shows
// it and restarts the offerwall placements and the ad service. The balance is never
// changed here; earning happens on the services' side and shows at the next read.

#include "engine/Ref.h"
#include "engine/Singleton.h"

class Text;
class UserData;
struct HttpRequest;
struct HttpResponse;

class OffersScreenManager final : public Singleton<OffersScreenManager> {
public:
    UserData* userData = nullptr;
    Ref<Text> userPoints;

    void InitializeOffersScreen();
    void GetUserPoints();
    // Completion of the profile request; response is none when no reply came.
    void SetUserPoints(const HttpRequest* request, const HttpResponse* response);
    void UpdatePoints();
};
