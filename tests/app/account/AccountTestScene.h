#pragma once
// A scene for driving sign-in through the engine (one per test or per table case): the platform fakes, the simulated
// identity providers and the managers sign-in talks to. Frames run on a virtual clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/account/CountryCodeHelper.h"
#include "app/account/EncDec.h"
#include "app/account/UserAuthenticationController.h"
#include "app/core/AppServices.h"
#include "app/core/BooleanVariable.h"
#include "app/core/ClientManager.h"
#include "app/core/NavigationController.h"
#include "app/core/UIManager.h"
#include "app/core/UserData.h"
#include "app/offers/IronSourceManager.h"
#include "app/offers/TapJoyManager.h"
#include "engine/Engine.h"
#include "engine/ui/Dropdown.h"
#include "platform/services/SimulatedFacebookLogin.h"
#include "platform/services/SimulatedGoogleSignIn.h"
#include "tests/support/FakeAdService.h"
#include "tests/support/FakeOfferwallService.h"
#include "tests/support/MemorySettingsStore.h"
#include "tests/support/RecordingSystem.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/ScriptedHttpClient.h"

inline constexpr const char* testApiBase = "http://server.test";
inline constexpr const char* testGeoHost = "geo.test";
inline constexpr const char* testPayloadKey = "k3yOfEleven";  // 11 characters
inline constexpr const char* testProviderSecret = "provider-secret-for-tests";
inline constexpr const char* signInFailureText = "حدث مشكلة في قراءة بياناتك حاول الدخول مرة اخرى";
inline constexpr const char* genericFailureText = "حدث خطأ ما حاول مرة اخرى";
inline constexpr const char* shortFailureText = "حدث خطأ ما";

// The server's side of the login payload.
inline std::string EncodeLoginPayload(const std::string& text, const std::string& key = testPayloadKey) {
    return EncDec::Encrypt(text, key);
}

inline std::string LoginReply(const std::string& sessionToken) {
    const std::string payload = R"({"result":{"token":")" + sessionToken + R"(","user":{"id":"1"}}})";
    return R"({"status":1,"message":"ok","data":")" + EncodeLoginPayload(payload) + R"("})";
}

inline std::string ProfileReply(const std::string& uid = "1001", const std::string& mobile = R"("+201001234567")") {
    return R"({"uid":")" + uid + R"(","name":"أحمد","email":"a@example.com","mobile":)" + mobile +
           R"(,"avatar":"https://server.test/a.png","points":150})";
}

class AccountTestScene {
public:
    // Everything the scene uses outlives it: its managers unsubscribe from the outside
    // services and the system as the scene is torn down, so the engine comes after them.
    FakeOfferwallService offerwall;
    FakeAdService ads;
    ScriptedHttpClient http;
    MemorySettingsStore settings;
    RecordingSystem system;
    RecordingTrace trace;
    SimulatedFacebookLogin facebook{testProviderSecret};
    SimulatedGoogleSignIn google{testProviderSecret};
    BooleanVariable userAuthenticated;
    UserData userData;
    Engine engine;
    AppServices* services = nullptr;
    UserAuthenticationController* controller = nullptr;
    CountryCodeHelper* countryHelper = nullptr;
    NavigationController* navigation = nullptr;
    SceneObject* loader = nullptr;
    SceneObject* inputBlocker = nullptr;
    SceneObject* whatsAppPanel = nullptr;
    SceneObject* loginScreen = nullptr;
    SceneObject* homeScreen = nullptr;
    Dropdown* countryDropdown = nullptr;
    std::string baseApiPath = testApiBase;
    // Set before Start to trace somewhere other than `trace`.
    ITrace* traceOverride = nullptr;
    // Set before Start: whether the scene has the country picker, and its flags.
    bool withCountryPicker = false;
    std::vector<CountryFlag> pickerFlags = {{"EG", "flag_EG"}, {"SA", "flag_SA"}, {"AE", "flag_AE"}};
    // Options the picker holds as the scene lays it out, before it is filled.
    std::vector<DropdownOption> pickerLaidOutOptions;

    AccountTestScene() {
        ClientManager::Session.reset();
        ClientManager::apiPath = "http";
    }

    // Builds the scene; the come-alive steps run at the end of the build.
    void Start() {
        engine.GetScene().Load([&](Scene& scene) {
            services = &scene.CreateObject("AppServices").AddComponent<AppServices>();
            services->http = &http;
            services->settings = &settings;
            services->system = &system;
            services->trace = traceOverride ? traceOverride : &trace;
            services->facebook = &facebook;
            services->google = &google;
            services->offerwall = &offerwall;
            services->ads = &ads;
            offerwall.trace = services->trace;
            ads.trace = services->trace;
            services->config.geolocationHost = testGeoHost;
            services->config.loginPayloadKey = testPayloadKey;
            services->config.googleWebClientId = "web-client-id.test";
            scene.CreateObject("ClientManager").AddComponent<ClientManager>().baseApiPath = baseApiPath;
            loginScreen = &scene.CreateObject("LoginScreen");
            homeScreen = &scene.CreateObject("HomeScreen");
            homeScreen->SetActive(false);
            loader = &scene.CreateObject("Loader");
            loader->SetActive(false);
            inputBlocker = &scene.CreateObject("InputBlocker");
            inputBlocker->SetActive(false);
            whatsAppPanel = &scene.CreateObject("WhatsAppPanel");
            whatsAppPanel->SetActive(false);
            navigation = &scene.CreateObject("NavigationController").AddComponent<NavigationController>();
            navigation->loginScreen.Reset(loginScreen);
            navigation->homeScreen.Reset(homeScreen);
            navigation->userAuthenticated = &userAuthenticated;
            navigation->userData = &userData;
            UIManager& ui = scene.CreateObject("UIManager").AddComponent<UIManager>();
            ui.loaderContainer.Reset(loader);
            ui.loaderInputDisabler.Reset(inputBlocker);
            ui.whatsAppPanel.Reset(whatsAppPanel);
            TapJoyManager& tapjoy = scene.CreateObject("TapJoyManager").AddComponent<TapJoyManager>();
            tapjoy.userData = &userData;
            tapjoy.userAuthenticated = &userAuthenticated;
            IronSourceManager& ironSource = scene.CreateObject("IronSourceManager").AddComponent<IronSourceManager>();
            ironSource.userData = &userData;
            ironSource.userAuthenticated = &userAuthenticated;
            if (withCountryPicker) {
                countryDropdown = &scene.CreateObject("CountryDropdown").AddComponent<Dropdown>();
                countryDropdown->AddOptions(pickerLaidOutOptions);
                countryHelper = &scene.CreateObject("CountryCodeHelper").AddComponent<CountryCodeHelper>();
                countryHelper->dropDown.Reset(countryDropdown);
                countryHelper->flags = pickerFlags;
            }
            controller = &scene.CreateObject("UserAuthenticationController").AddComponent<UserAuthenticationController>();
            controller->userData = &userData;
            controller->userAuthenticated = &userAuthenticated;
        });
        engine.AddCompletionPump([this] {
            http.DeliverCompletions();
            facebook.DeliverCompletions();
            google.DeliverCompletions();
        });
    }

    void Frame() { engine.RunFrame(1.0 / 60); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    // Answers the start-up geolocation request, if one went out, so it stays out of the way.
    void AnswerGeolocation(const std::string& body = R"({"country":""})") {
        while (http.FindUnanswered("/json/")) http.Respond("/json/", 200, body);
    }

    // Answers the home sections' list requests that wait (empty lists) and delivers them.
    void AnswerHomeSections() {
        while (http.FindUnanswered("/api/college/")) http.Respond("/api/college/", 200, R"({"data":[]})");
        Frame();
    }
    std::size_t HomeSectionRequests() const { return http.Count("/api/college/"); }

    // Index of the n-th geolocation request (0 for the first).
    std::size_t GeolocationRequest(std::size_t n) const {
        for (std::size_t i = 0; i < http.Requests().size(); ++i)
            if (http.Requests()[i].url.find("/json/") != std::string::npos && n-- == 0) return i;
        ADD_FAILURE() << "no such geolocation request";
        return http.Requests().size();
    }

    // Starts the app, lets Facebook's set-up finish and settles the country request (by
    // default with a reply that stores no country).
    void StartSettled(const std::string& geolocationBody = R"({"country":""})") {
        Start();
        Frame();  // start steps (the picker asks too), Facebook's set-up
        AnswerGeolocation(geolocationBody);
        Frame();
        AnswerHomeSections();
    }

    bool LoaderShown() const { return loader->ActiveSelf(); }
    bool BlockerShown() const { return inputBlocker->ActiveSelf(); }
    const std::string& CurrentScreen() const { return navigation->CurrentScreenName(); }

    // Outside effects in order: service calls ("tapjoy.InitTapjoy") and screens opened
    // ("screen:Home").
    std::vector<std::string> Effects() const {
        std::vector<std::string> effects;
        for (const auto& record : trace.Records()) {
            if (record.kind == "service_call")
                effects.push_back(record.fields.value("service", "") + "." + record.fields.value("call", ""));
            else if (record.kind == "screen")
                effects.push_back("screen:" + record.fields.value("screen", ""));
        }
        return effects;
    }

    std::vector<std::string> ServiceCalls() const {
        std::vector<std::string> calls;
        for (const auto& record : trace.OfKind("service_call"))
            calls.push_back(record.fields.value("service", "") + "." + record.fields.value("call", ""));
        return calls;
    }

    // The offerwall is not connected here unless a test connects it: each opening of the
    // app-launch placement asks it to connect.
    std::size_t AppLaunchOpenings() const { return CountCalls("offerwall.connect"); }

    std::size_t CountCalls(const std::string& call) const {
        std::size_t n = 0;
        for (const auto& c : ServiceCalls()) n += c == call;
        return n;
    }

    const std::vector<std::string>& Toasts() const { return system.toasts; }
};
