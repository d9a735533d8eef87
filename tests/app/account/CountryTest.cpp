/*
 * Checks how the app learns the user's country and how the country picker fills and selects its
 * options. The sign-in controller asks the geolocation host while the scene is built, unless a
 * country is stored; the picker's helper asks once the first frame runs. Tests that want the
 * picker's request alone therefore store a country before Start. The controller's reply ends up in
 * the settings, while the picker's only moves the selection, and either reply needs a frame to be
 * delivered. The last test checks the flag table itself, without a scene.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/app/account/AccountTestScene.h"
#include "tests/support/CapturedLog.h"

namespace {

// Counting by the whole address also checks that the app puts https and the /json/ path around the
// configured host.
const std::string geoUrl = std::string("https://") + testGeoHost + "/json/";

std::size_t GeoRequests(const AccountTestScene& t) { return t.http.Count(geoUrl); }

TEST(CountryDetectionTest, FirstStartAsksTwiceAndTheSignInControllerStoresTheCode) {
    AccountTestScene t;
    t.withCountryPicker = true;
    t.Start();
    EXPECT_EQ(GeoRequests(t), 1u) << "the sign-in controller asks while it comes alive";
    t.Frame();
    ASSERT_EQ(GeoRequests(t), 2u) << "the picker asks once the scene has started";
    // Both requests must be bare GETs, with no headers or body; requests to other addresses are
    // skipped.
    for (const HttpRequest& request : t.http.Requests()) {
        if (request.url != geoUrl) continue;
        EXPECT_EQ(request.method, "GET");
        EXPECT_TRUE(request.headers.empty());
        EXPECT_TRUE(request.body.empty());
    }
    // The picker's reply may come first; only the controller's reply is stored.
    ASSERT_TRUE(t.http.Respond(t.GeolocationRequest(1), 200, R"({"country":"SA"})"));
    t.Frame();
    // The picker's reply has moved the selection by now but must leave the settings untouched.
    EXPECT_FALSE(t.settings.HasKey("country"));
    EXPECT_EQ(t.countryHelper->GetCountryValue(), "SA");
    // Requests count from 0 in sending order: 0 is the controller's, and 1, answered above, the
    // picker's. The extra city member must do no harm.
    ASSERT_TRUE(t.http.Respond(t.GeolocationRequest(0), 200, R"({"country":"SA","city":"Riyadh"})"));
    t.Frame();
    EXPECT_EQ(t.settings.GetString("country"), "SA");
    EXPECT_TRUE(t.Toasts().empty());
}

TEST(CountryDetectionTest, LaterStartWithACountryStoredAsksOnlyForThePicker) {
    AccountTestScene t;
    t.withCountryPicker = true;
    t.settings.SetString("country", "JO");
    t.Start();
    EXPECT_EQ(GeoRequests(t), 0u);
    t.Frame();
    EXPECT_EQ(GeoRequests(t), 1u);
    // The reply names a different country from the stored JO, so an overwrite would show.
    t.http.Respond("/json/", 200, R"({"country":"EG"})");
    t.Frame();
    EXPECT_EQ(t.settings.GetString("country"), "JO") << "never asked again, never overwritten";
}

TEST(CountryDetectionTest, RepliesWithoutAUsableCountry) {
    struct Case {
        const char* name;
        std::optional<std::string> body;  // none: no reply
        std::vector<std::string> toasts;
    };
    // An empty country is a valid answer that stores nothing and stays silent; the other three
    // cases each show one failure toast.
    const Case cases[] = {
        {"empty country", R"({"country":""})", {}},
        {"no reply", std::nullopt, {signInFailureText}},
        {"no JSON object", "rate limited", {signInFailureText}},
        {"no country member", R"({"countryCode":"EG"})", {signInFailureText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountTestScene t;
        t.Start();
        ASSERT_EQ(GeoRequests(t), 1u);
        // The replies all carry status 200, so only the body decides the outcome; a case without a
        // body becomes a failed request.
        if (c.body) t.http.Respond("/json/", 200, *c.body);
        else t.http.Fail("/json/");
        t.Frames(2);
        EXPECT_FALSE(t.settings.HasKey("country"));
        EXPECT_EQ(t.Toasts(), c.toasts);

        // Nothing stored: the next start of the app asks again.
        t.engine.GetScene().Load([&](Scene& scene) {
            t.controller = &scene.CreateObject("SecondController").AddComponent<UserAuthenticationController>();
        });
        // One request from each controller. This scene has no picker, so nothing else asks.
        EXPECT_EQ(GeoRequests(t), 2u);
    }
}

TEST(CountryDetectionTest, HostThatCannotMakeARequestShowsTheShortFailure) {
    AccountTestScene t;
    t.withCountryPicker = true;
    // Built by hand instead of with Start, which would fill in the test geolocation host.
    t.engine.GetScene().Load([&](Scene& scene) {
        auto& services = scene.CreateObject("AppServices").AddComponent<AppServices>();
        services.http = &t.http;
        services.settings = &t.settings;
        services.system = &t.system;
        services.config.geolocationHost = "";  // not set
        t.countryDropdown = &scene.CreateObject("CountryDropdown").AddComponent<Dropdown>();
        auto& helper = scene.CreateObject("CountryCodeHelper").AddComponent<CountryCodeHelper>();
        helper.dropDown.Reset(t.countryDropdown);
        helper.flags = t.pickerFlags;
        scene.CreateObject("UserAuthenticationController").AddComponent<UserAuthenticationController>();
    });
    t.Frame();
    EXPECT_EQ(t.http.Count(), 0u);
    // One toast comes from the controller and one from the picker's helper, as each tries its own
    // request.
    EXPECT_EQ(t.Toasts(), (std::vector<std::string>{shortFailureText, shortFailureText}));
}

TEST(CountryPickerTest, FillsOneOptionPerFlagInOrder) {
    AccountTestScene t;
    t.withCountryPicker = true;
    t.pickerFlags = CountryFlags::PickerFlags();
    // What the scene left in the picker goes first.
    t.pickerLaidOutOptions = {{"Option A", ""}, {"EG", "flag_old"}};
    t.StartSettled();
    const auto& options = t.countryDropdown->Options();
    // Had the two laid-out options stayed, the count would be two too high. Stopping here also
    // keeps the loop from indexing past the flags.
    ASSERT_EQ(options.size(), t.pickerFlags.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(options[i].text, t.pickerFlags[i].name);
        EXPECT_EQ(options[i].sprite, "flag_" + t.pickerFlags[i].name);
        // The countries map gives each name its option index, so the first flag, EG, maps to 0.
        EXPECT_EQ(t.countryHelper->countries.at(options[i].text), static_cast<std::int32_t>(i));
    }
    EXPECT_EQ(options.front().text, "EG");
}

TEST(CountryPickerTest, TwoFlagsWithOneNameLeaveThePickerEmptyAndAskNothing) {
    AccountTestScene t;
    t.withCountryPicker = true;
    // A stored country keeps the controller from asking, so the zero requests below speak for the
    // picker alone.
    t.settings.SetString("country", "EG");
    // The repeated name comes last, after two usable flags, and the picker must still end up with
    // no options at all.
    t.pickerFlags = {{"EG", "flag_EG"}, {"SA", "flag_SA"}, {"EG", "flag_EG"}};
    t.Start();
    t.Frames(2);
    EXPECT_TRUE(t.countryDropdown->Options().empty());
    EXPECT_EQ(GeoRequests(t), 0u);
}

TEST(CountryPickerTest, SetCountryValueSelectsTheCodeElseEgyptElseKeepsTheSelection) {
    struct Case {
        const char* name;
        std::vector<CountryFlag> flags;
        std::string code;
        int selectedBefore;
        std::string selectedAfter;
    };
    // EG sits at index 1, so falling back to it cannot be mistaken for a reset to the first
    // option.
    const std::vector<CountryFlag> withEgypt = {{"SA", "flag_SA"}, {"EG", "flag_EG"}, {"MA", "flag_MA"}};
    const std::vector<CountryFlag> withoutEgypt = {{"SA", "flag_SA"}, {"JO", "flag_JO"}, {"MA", "flag_MA"}};
    const Case cases[] = {
        {"known code", withEgypt, "MA", 0, "MA"},
        {"unknown code falls back to EG", withEgypt, "BR", 2, "EG"},
        {"empty code falls back to EG", withEgypt, "", 0, "EG"},
        {"codes are case-sensitive", withEgypt, "ma", 0, "EG"},
        {"unknown code and no EG keeps the selection", withoutEgypt, "BR", 1, "JO"},
        {"known code without EG", withoutEgypt, "MA", 0, "MA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountTestScene t;
        t.withCountryPicker = true;
        t.pickerFlags = c.flags;
        t.StartSettled();
        // Except where the selection should be kept, the starting option differs from the expected
        // one: "BR" starts on index 2 (MA) and must end on EG.
        t.countryDropdown->SetValue(c.selectedBefore);
        t.countryHelper->SetCountryValue(c.code);
        EXPECT_EQ(t.countryHelper->GetCountryValue(), c.selectedAfter);
        EXPECT_TRUE(t.Toasts().empty());
    }
}

TEST(CountryPickerTest, ReplySelectsTheCountryAndLogsIt) {
    // Created before the scene, so that it is already capturing when the picker logs its
    // selection.
    CapturedLog log;
    AccountTestScene t;
    t.withCountryPicker = true;
    // With a country stored, the only geolocation request left to answer is the picker's.
    t.settings.SetString("country", "EG");
    t.Start();
    t.Frame();
    t.http.Respond("/json/", 200, R"({"country":"AE"})");
    t.Frame();
    EXPECT_TRUE(log.Contains("Country Name: AE"));
    EXPECT_EQ(t.countryHelper->GetCountryValue(), "AE");
    // AE is third in the scene's default flags EG, SA, AE, hence index 2.
    EXPECT_TRUE(log.Contains("selected: 2"));
}

TEST(CountryPickerTest, UnreadableReplyKeepsTheSelection) {
    AccountTestScene t;
    t.withCountryPicker = true;
    t.settings.SetString("country", "EG");
    t.Start();
    t.Frame();
    // Moves to SA, away from the EG that an unknown code falls back to, so a wrong fallback would
    // show.
    t.countryDropdown->SetValue(1);
    t.http.Respond("/json/", 200, R"({"status":"fail"})");
    t.Frame();
    EXPECT_EQ(t.countryHelper->GetCountryValue(), "SA");
    EXPECT_EQ(t.Toasts(), std::vector<std::string>{signInFailureText});
}

TEST(CountryPickerTest, GetCountryValueReturnsAFlagPickedByHand) {
    AccountTestScene t;
    t.withCountryPicker = true;
    t.StartSettled(R"({"country":"SA"})");
    EXPECT_EQ(t.countryHelper->GetCountryValue(), "SA");
    t.countryDropdown->SetValue(2);  // as a tap on the third option does
    EXPECT_EQ(t.countryHelper->GetCountryValue(), "AE");
}

TEST(CountryFlagsTest, EverySpriteHasADesignAndArabCountriesComeFirst) {
    const auto& all = CountryFlags::All();
    std::vector<std::string> seen;
    for (const FlagDesign& design : all) {
        EXPECT_EQ(design.code.size(), 2u);
        EXPECT_EQ(design.sprite, "flag_" + design.code);
        // Compares addresses: the lookup must return the entry in the table itself, not a copy.
        EXPECT_EQ(CountryFlags::FindSprite(design.sprite), &design);
        EXPECT_FALSE(design.shapes.empty()) << design.code;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), design.code), 0) << "unique names";
        seen.push_back(design.code);
        for (const FlagShape& shape : design.shapes) {
            for (Vec2 p : shape.points) {
                // Shape points are fractions of the flag's size, so both coordinates have to stay
                // within 0 to 1.
                EXPECT_GE(p.x, 0.f);
                EXPECT_LE(p.x, 1.f);
                EXPECT_GE(p.y, 0.f);
                EXPECT_LE(p.y, 1.f);
            }
        }
    }
    const std::vector<std::string> arab = {"EG", "SA", "AE", "KW", "QA", "BH", "OM", "JO", "PS", "LB", "SY",
                                           "IQ", "YE", "LY", "TN", "DZ", "MA", "SD", "MR", "SO", "DJ", "KM"};
    // Guards the indexing of seen below and requires at least one country beyond the Arab ones.
    ASSERT_GT(seen.size(), arab.size());
    // Only membership is checked, not order. As the codes are unique, 22 Arab codes in the first
    // 22 places mean that none comes later.
    for (std::size_t i = 0; i < arab.size(); ++i)
        EXPECT_NE(std::find(arab.begin(), arab.end(), seen[i]), arab.end()) << seen[i] << " before every Arab country";
    EXPECT_EQ(CountryFlags::FindSprite("flag_XX"), nullptr);
}

}  // namespace
