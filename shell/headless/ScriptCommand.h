#pragma once
// One line of a headless script, parsed.

#include <string>
#include <vector>

enum class ScriptOp {
    tap,
    type,
    submit,
    drag,
    scrollTo,
    back,
    wait,
    sleep,
    waitIdle,
    dump,
    screenshot,
    expectText,
    expectVisible,
    expectHidden,
    expectScreen,
    expectToast,
    expectColor,
    fbSession,
    fbLogin,
    fbAccount,
    googleLogin,
    googleAccount,
    google,
    echo,
    key,
    expectFocus,
    // Push messages, dynamic links, clipboard and stored settings.
    pushToken,
    pushMessage,
    deepLink,
    openLink,
    clipboard,
    expectClipboard,
    expectSetting,
    // Offerwall, ads and the app's pause state.
    offerwall,
    ads,
    appPause,
    // The lesson-video player.
    expectVideo,
    videoSeek,
    waitVideoFrame,
};

// "Name" or "Name#K": the K-th object of that name in tree order, counting from 1.
struct ObjectSelector {
    std::string name;
    int index = 1;
    bool indexGiven = false;

    std::string ToString() const { return indexGiven ? name + "#" + std::to_string(index) : name; }
};

struct ScriptCommand {
    int line = 0;        // 1-based line in the script
    std::string source;  // the line as written, trimmed
    ScriptOp op = ScriptOp::echo;
    ObjectSelector target;
    std::string text;     // TEXT, FILE, screen name or service outcome
    double dx = 0, dy = 0;
    double seconds = 0;
    bool secondsGiven = false;
    std::string key;      // expect-setting: the setting's key
    bool none = false;    // deep-link none, expect-setting KEY none: no value at all
    std::vector<std::string> words;  // the words after the command (offerwall, ads)
    int rgba[4] = {0, 0, 0, 0};  // expect-color: bytes 0 to 255
};
