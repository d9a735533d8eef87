#pragma once
// The whole app scene on a phone (the system says mobile) with the simulated push
// messaging, dynamic links, offerwall and ad services, pumped every frame. Their calls
// and deliveries land in the fixture's trace.

#include <string>

#include "app/messaging/AppManager.h"
#include "platform/services/SimulatedAdService.h"
#include "platform/services/SimulatedDynamicLinks.h"
#include "platform/services/SimulatedOfferwall.h"
#include "platform/services/SimulatedPushMessaging.h"
#include "tests/app/scene/AppSceneFixture.h"

class MessagingFixture : public AppSceneFixture {
protected:
    static constexpr const char* linkDomain = "invite.college.test";

    void Configure(AppServices& s) override {
        system.isMobile = OnMobile();
        s.push = &push;
        s.dynamicLinks = &links;
        s.offerwall = &offerwall;
        s.ads = &ads;
        s.config.dynamicLinkDomain = linkDomain;
        s.config.deepLinkHost = "college.test";
        engine.AddCompletionPump([this] {
            push.DeliverCompletions();
            links.DeliverCompletions();
            offerwall.Pump();
            ads.Pump();
        });
    }
    virtual bool OnMobile() const { return true; }

    AppManager& App() { return AppManager::Instance(); }
    void Frame() { engine.RunFrame(frame); }

    // Service calls of the trace with that name.
    std::vector<TraceRecord> ServiceCalls(const std::string& call) {
        std::vector<TraceRecord> out;
        for (auto& r : trace.OfKind("service_call"))
            if (r.fields.value("call", "") == call) out.push_back(r);
        return out;
    }

    SimulatedPushMessaging push{&trace};
    SimulatedDynamicLinks links{linkDomain, &trace};
    SimulatedOfferwall offerwall{&trace, nullptr, nullptr};
    SimulatedAdService ads{&trace, nullptr, nullptr};
};
