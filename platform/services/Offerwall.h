#pragma once

// The offerwall service as the app uses it: a connection, the user id, named
// placements (content slots) that load and show content, and the push token and
// remote notifications it is told about. Every outcome arrives later as an event on
// the frame thread, never inside the call that asked for it.

#include "platform/services/ServiceEvent.h"

#include <map>
#include <memory>
#include <string>

// A placement handle: made by the service for one name; the service owns its content.
class IOfferwallPlacement {
public:
    virtual ~IOfferwallPlacement() = default;
    virtual const std::string& GetName() const = 0;
    // Starts loading; a content-ready or request-failure event follows.
    virtual void RequestContent() = 0;
    virtual bool IsContentReady() const = 0;
    // Shows the content over the app; a content-dismissed event follows its closing.
    virtual void ShowContent() = 0;
};

using OfferwallPlacementHandle = std::shared_ptr<IOfferwallPlacement>;

class IOfferwallService {
public:
    virtual ~IOfferwallService() = default;

    virtual bool IsConnected() const = 0;
    // Starts a connection attempt; connectSuccess or connectFailure follows.
    virtual void Connect() = 0;
    virtual void SetUserID(const std::string& userId) = 0;
    virtual OfferwallPlacementHandle CreatePlacement(const std::string& name) = 0;
    // The device's push token, and a push message's data as it arrived.
    virtual void SetDeviceToken(const std::string& token) = 0;
    virtual void PushNotificationReceived(const std::map<std::string, std::string>& data) = 0;

    ServiceEvent<> connectSuccess;
    ServiceEvent<> connectFailure;
    ServiceEvent<const OfferwallPlacementHandle&> contentReady;
    ServiceEvent<const OfferwallPlacementHandle&, const std::string&> requestFailure;
    ServiceEvent<const OfferwallPlacementHandle&> contentDismiss;
};
