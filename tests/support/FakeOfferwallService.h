#pragma once

// An offerwall service for unit tests: every call is recorded in order ("connect",
// "set_user_id 1001", "create AppLaunch", "request AppLaunch", "show AppLaunch"); the
// test decides what is connected and ready and raises the events itself.

#include "platform/services/Offerwall.h"

#include "platform/system/Trace.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class FakeOfferwallService final : public IOfferwallService {
public:
    class Placement final : public IOfferwallPlacement {
    public:
        Placement(FakeOfferwallService* owner, std::string name) : owner(owner), name(std::move(name)) {}
        const std::string& GetName() const override { return name; }
        void RequestContent() override { owner->Call("request " + name); }
        bool IsContentReady() const override { return ready; }
        void ShowContent() override
        {
            owner->Call("show " + name);
            ready = false;
        }
        FakeOfferwallService* owner;
        std::string name;
        bool ready = false;
    };

    bool IsConnected() const override { return connected; }
    void Connect() override { Call("connect"); }
    void SetUserID(const std::string& userId) override { Call("set_user_id " + userId); }
    OfferwallPlacementHandle CreatePlacement(const std::string& name) override
    {
        Call("create " + name);
        auto placement = std::make_shared<Placement>(this, name);
        created.push_back(placement);
        return placement;
    }
    void SetDeviceToken(const std::string& token) override { Call("set_device_token " + token); }
    void PushNotificationReceived(const std::map<std::string, std::string>& data) override
    {
        Call("push_notification " + std::to_string(data.size()));
    }

    // The newest placement of that name, or none.
    std::shared_ptr<Placement> Latest(const std::string& name) const
    {
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            if ((*it)->name == name)
                return *it;
        return nullptr;
    }

    // The content of the newest placement of that name arrives (ready, then the event).
    void ContentArrives(const std::string& name)
    {
        auto placement = Latest(name);
        if (!placement)
            return;
        placement->ready = true;
        OfferwallPlacementHandle handle = placement;
        contentReady.Raise(handle);
    }

    void ConnectSucceeds()
    {
        connected = true;
        connectSuccess.Raise();
    }

    std::size_t Count(const std::string& call) const { return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call)); }
    // Calls since the n-th (for "what did this step do").
    std::vector<std::string> CallsSince(std::size_t n) const { return { calls.begin() + static_cast<std::ptrdiff_t>(std::min(n, calls.size())), calls.end() }; }
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> shown;
        for (const auto& c : calls)
            if (c.rfind("show ", 0) == 0)
                shown.push_back(c.substr(5));
        return shown;
    }

    bool connected = false;
    std::vector<std::string> calls;
    // When set, every call is also a "service_call" record, in order with the app's other effects.
    ITrace* trace = nullptr;

    void Call(std::string call)
    {
        if (trace)
            trace->Record("service_call", { { "service", "offerwall" }, { "call", call } });
        calls.push_back(std::move(call));
    }
    std::vector<std::shared_ptr<Placement>> created;
};
