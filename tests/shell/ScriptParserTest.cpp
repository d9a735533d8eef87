/*
 * Runs script text through ScriptParser and checks the commands or the error that come back. Parse
 * takes a whole script and returns a command list with an optional error, so its tests look at the
 * error before they read commands; ParseLine takes one line, the number to report it under and a
 * place for the message. The larger tests walk tables of lines and outcomes: accepted rows are
 * compared field by field, refused rows by fragments of the message.
 */
#include "shell/headless/ScriptParser.h"

#include <gtest/gtest.h>

TEST(ScriptParser, ReadsEveryCommandWithItsArguments) {
    const std::string script =
        "# a comment\n"
        "\n"
        "tap FacebookLoginButton\n"
        "tap CourseItem#3\n"
        "type CourseSearchInput  برمجة الويب  \n"
        "type WhatsAppInput \"\"\n"
        "submit CourseSearchInput\n"
        "drag FeaturedList -120 0.5\n"
        "back\r\n"
        "wait 2.5\n"
        "wait-idle\n"
        "wait-idle 4\n"
        "dump out/scene.json\n"
        "screenshot step 1.png\n"
        "expect-text HeaderTitle \" الرئيسية \"\n"
        "expect-visible Loader\n"
        "expect-hidden InputBlocker#2\n"
        "expect-screen Home\n"
        "expect-toast عليك تسجيل الدخول اولا\n"
        "fb-session on\n"
        "fb-login cancel\n"
        "google-login fail\n"
        "echo Signing in\n";
    auto result = ScriptParser::Parse(script);
    ASSERT_FALSE(result.error) << *result.error;
    const auto& c = result.commands;
    // ASSERT, because c[0] to c[20] are read below and a shorter list would be indexed past its
    // end.
    ASSERT_EQ(c.size(), 21u);

    EXPECT_EQ(c[0].op, ScriptOp::tap);
    EXPECT_EQ(c[0].line, 3);
    EXPECT_EQ(c[0].target.name, "FacebookLoginButton");
    EXPECT_EQ(c[0].target.index, 1);
    // A bare name gets index 1 as well; indexGiven tells it apart from a name with a written
    // number.
    EXPECT_FALSE(c[0].target.indexGiven);

    EXPECT_EQ(c[1].target.name, "CourseItem");
    EXPECT_EQ(c[1].target.index, 3);
    EXPECT_TRUE(c[1].target.indexGiven);

    EXPECT_EQ(c[2].op, ScriptOp::type);
    EXPECT_EQ(c[2].text, "برمجة الويب");  // inner spaces kept, outer ones trimmed
    EXPECT_EQ(c[3].text, "");              // quotes give an empty text
    EXPECT_EQ(c[4].op, ScriptOp::submit);

    EXPECT_EQ(c[5].op, ScriptOp::drag);
    EXPECT_DOUBLE_EQ(c[5].dx, -120);
    EXPECT_DOUBLE_EQ(c[5].dy, 0.5);

    EXPECT_EQ(c[6].op, ScriptOp::back);
    EXPECT_EQ(c[7].op, ScriptOp::wait);
    EXPECT_DOUBLE_EQ(c[7].seconds, 2.5);
    EXPECT_EQ(c[8].op, ScriptOp::waitIdle);
    // The time is optional for wait-idle, so secondsGiven says whether the script named one; plain
    // wait is refused without it.
    EXPECT_FALSE(c[8].secondsGiven);
    EXPECT_TRUE(c[9].secondsGiven);
    EXPECT_DOUBLE_EQ(c[9].seconds, 4);

    EXPECT_EQ(c[10].text, "out/scene.json");
    EXPECT_EQ(c[11].op, ScriptOp::screenshot);
    // The file name is the rest of the line, so a space inside it needs no quotes.
    EXPECT_EQ(c[11].text, "step 1.png");
    // Quotes protect the outer spaces that were trimmed from the unquoted text in c[2].
    EXPECT_EQ(c[12].text, " الرئيسية ");
    EXPECT_EQ(c[13].op, ScriptOp::expectVisible);
    EXPECT_EQ(c[14].op, ScriptOp::expectHidden);
    EXPECT_EQ(c[14].target.index, 2);
    EXPECT_EQ(c[15].text, "Home");
    EXPECT_EQ(c[16].text, "عليك تسجيل الدخول اولا");
    EXPECT_EQ(c[17].text, "on");
    EXPECT_EQ(c[18].text, "cancel");
    EXPECT_EQ(c[19].text, "fail");
    EXPECT_EQ(c[20].op, ScriptOp::echo);
    EXPECT_EQ(c[20].line, 23);
}

TEST(ScriptParser, RefusesMalformedLinesNamingTheLine) {
    struct Case {
        const char* line;
        const char* mention;
    };
    // The rows cover a missing argument, one too many and one of the wrong kind. Some numbers are
    // readable but refused for their value: wait 1e9, Item#0 and the colour part 256, which does
    // not fit a byte. The login commands differ in their words: google-login takes fail where
    // fb-login takes error.
    const Case cases[] = {
        {"tapp Button", "unknown command \"tapp\""},
        {"tap", "needs an object name"},
        {"tap A B", "takes one object name"},
        {"tap Item#0", "NAME#K"},
        {"tap Item#x", "NAME#K"},
        {"tap Item#", "NAME#K"},
        {"tap #2", "before \"#\""},
        {"type Field", "needs a text"},
        {"expect-text Label", "needs a text"},
        {"drag List 10", "two numbers"},
        {"drag List 10 y", "two numbers"},
        {"drag List 1 2 3", "two numbers"},
        {"back now", "nothing after it"},
        {"wait", "wait takes"},
        {"wait -1", "wait takes"},
        {"wait 1e9", "wait takes"},
        {"wait nan", "wait takes"},
        {"wait 2 3", "wait takes"},
        {"sleep", "sleep takes"},
        {"sleep -2", "sleep takes"},
        {"wait-idle 0", "wait-idle takes"},
        {"wait-idle soon", "wait-idle takes"},
        {"dump", "needs a file name"},
        {"screenshot \"\"", "needs a file name"},
        {"expect-screen", "one screen name"},
        {"expect-screen Home Now", "one screen name"},
        {"expect-toast", "needs a text"},
        {"fb-session maybe", "on|off"},
        {"fb-login fail", "ok|cancel|error"},
        {"google-login error", "ok|cancel|fail"},
        {"expect-color LessonButton 255 255 255", "four whole numbers"},
        {"expect-color LessonButton 255 255 255 256", "four whole numbers"},
        {"expect-color LessonButton 1 2 3 0.5", "four whole numbers"},
        {"expect-color LessonButton 1 2 3 4 5", "four whole numbers"},
        {"expect-color #2 1 2 3 4", "object name"},
    };
    for (const auto& c : cases) {
        std::string script = "# first\nback\n" + std::string(c.line) + "\nback\n";
        auto result = ScriptParser::Parse(script);
        ASSERT_TRUE(result.error) << c.line;
        EXPECT_NE(result.error->find("line 3:"), std::string::npos) << *result.error;
        EXPECT_NE(result.error->find(c.mention), std::string::npos) << c.line << " -> " << *result.error;
        EXPECT_NE(result.error->find(c.line), std::string::npos) << "the message quotes the line: " << *result.error;
        EXPECT_TRUE(result.commands.empty()) << "nothing of a refused script runs";
    }
}

TEST(ScriptParser, ExpectColorTakesAnObjectAndFourBytes) {
    auto result = ScriptParser::Parse("expect-color LessonButton#3 0 128 255 255\n");
    ASSERT_FALSE(result.error) << *result.error;
    ASSERT_EQ(result.commands.size(), 1u);
    const ScriptCommand& c = result.commands[0];
    EXPECT_EQ(c.op, ScriptOp::expectColor);
    EXPECT_EQ(c.target.name, "LessonButton");
    EXPECT_EQ(c.target.index, 3);
    // Copied into a vector of int so that the four parts are compared at once and printed as
    // numbers on failure.
    EXPECT_EQ(std::vector<int>(std::begin(c.rgba), std::end(c.rgba)), (std::vector<int>{0, 128, 255, 255}));
}

TEST(ScriptParser, RefusesNulBytes) {
    // The length must be given: built from the literal alone, the string would end at the NUL.
    // "back\n" is 5 characters and "ta\0p X\n" is 7, together 12. The error has to name the second
    // line, where the NUL sits.
    auto result = ScriptParser::Parse(std::string("back\nta\0p X\n", 12));
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find("line 2"), std::string::npos);
}

TEST(ScriptParser, EmptyScriptHasNoCommands) {
    // A line of spaces counts as blank, and a script without commands is accepted.
    auto result = ScriptParser::Parse("\n# only comments\n   \n");
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.commands.empty());
}

TEST(ScriptParser, OfferwallAdsAndPauseCommands) {
    struct Case {
        const char* line;
        bool accepted;
        ScriptOp op;
        // The arguments as separate words, without the command itself. The accepted app-pause row
        // expects none, so its argument is not reported here.
        std::vector<std::string> words;
    };
    // A word can be right in one form and wrong in another: connect takes ok or hold but not
    // ready, which content does take after a name or "*". For earn, 50 passes while 0, -5 and
    // 100001 do not; the long row of nines is beyond a signed 64-bit integer and must be refused
    // rather than wrap into the accepted range.
    const std::vector<Case> cases = {
        {"offerwall connect ok", true, ScriptOp::offerwall, {"connect", "ok"}},
        {"offerwall connect hold", true, ScriptOp::offerwall, {"connect", "hold"}},
        {"offerwall disconnect", true, ScriptOp::offerwall, {"disconnect"}},
        {"offerwall content AppLaunch fail", true, ScriptOp::offerwall, {"content", "AppLaunch", "fail"}},
        {"offerwall content * ready", true, ScriptOp::offerwall, {"content", "*", "ready"}},
        {"offerwall earn 50", true, ScriptOp::offerwall, {"earn", "50"}},
        {"ads interstitial hold", true, ScriptOp::ads, {"interstitial", "hold"}},
        {"ads rewarded off", true, ScriptOp::ads, {"rewarded", "off"}},
        {"ads offerwall on", true, ScriptOp::ads, {"offerwall", "on"}},
        {"ads watch", true, ScriptOp::ads, {"watch"}},
        {"app-pause on", true, ScriptOp::appPause, {}},
        {"offerwall connect ready", false, ScriptOp::offerwall, {}},
        {"offerwall content AppLaunch", false, ScriptOp::offerwall, {}},
        {"offerwall content App;Launch ready", false, ScriptOp::offerwall, {}},
        {"offerwall earn 0", false, ScriptOp::offerwall, {}},
        {"offerwall earn -5", false, ScriptOp::offerwall, {}},
        {"offerwall earn 100001", false, ScriptOp::offerwall, {}},
        {"offerwall earn 99999999999999999999", false, ScriptOp::offerwall, {}},
        {"offerwall disconnect now", false, ScriptOp::offerwall, {}},
        {"offerwall", false, ScriptOp::offerwall, {}},
        {"ads interstitial ok", false, ScriptOp::ads, {}},
        {"ads rewarded yes", false, ScriptOp::ads, {}},
        {"ads watch twice", false, ScriptOp::ads, {}},
        {"app-pause", false, ScriptOp::appPause, {}},
        {"app-pause maybe", false, ScriptOp::appPause, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        // ParseLine does no counting: the 7 passed here is what the message must repeat.
        auto command = ScriptParser::ParseLine(c.line, 7, &error);
        EXPECT_EQ(command.has_value(), c.accepted) << error;
        if (command) {
            EXPECT_EQ(command->op, c.op);
            EXPECT_EQ(command->words, c.words);
        } else {
            // The message names the line and what is accepted.
            EXPECT_NE(error.find("line 7"), std::string::npos) << error;
            EXPECT_NE(error.find("takes"), std::string::npos) << error;
        }
    }
}

TEST(ScriptParser, VideoCommands) {
    struct Case {
        const char* line;
        bool taken;
        ScriptOp op;
        // Where the argument lands depends on the command: expect-video puts its state in text,
        // video-seek its position in seconds. The field a command does not use is expected empty
        // or 0.
        const char* text;
        double seconds;
    };
    const Case cases[] = {
        {"expect-video playing", true, ScriptOp::expectVideo, "playing", 0},
        {"expect-video paused", true, ScriptOp::expectVideo, "paused", 0},
        {"expect-video stopped", true, ScriptOp::expectVideo, "stopped", 0},
        {"expect-video error", true, ScriptOp::expectVideo, "error", 0},
        {"video-seek 5", true, ScriptOp::videoSeek, "", 5},
        {"video-seek 0.25", true, ScriptOp::videoSeek, "", 0.25},
        {"wait-video-frame", true, ScriptOp::waitVideoFrame, "", 0},
        {"expect-video", false, ScriptOp::expectVideo, "", 0},
        {"expect-video loading", false, ScriptOp::expectVideo, "", 0},
        {"expect-video playing now", false, ScriptOp::expectVideo, "", 0},
        {"video-seek", false, ScriptOp::videoSeek, "", 0},
        {"video-seek -1", false, ScriptOp::videoSeek, "", 0},
        {"video-seek 1e9", false, ScriptOp::videoSeek, "", 0},
        {"video-seek nan", false, ScriptOp::videoSeek, "", 0},
        {"video-seek 5 6", false, ScriptOp::videoSeek, "", 0},
        {"wait-video-frame 2", false, ScriptOp::waitVideoFrame, "", 0},
    };
    for (const Case& c : cases) {
        // No line end follows the text, so this also covers a last line without one.
        auto result = ScriptParser::Parse(c.line);
        EXPECT_EQ(!result.error, c.taken) << c.line << (result.error ? " -> " + *result.error : "");
        if (!c.taken || result.commands.size() != 1) continue;
        EXPECT_EQ(result.commands[0].op, c.op) << c.line;
        EXPECT_EQ(result.commands[0].text, c.text) << c.line;
        EXPECT_DOUBLE_EQ(result.commands[0].seconds, c.seconds) << c.line;
    }
}
