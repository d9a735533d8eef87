#pragma once
// One line of a headless script, parsed.

#include <string>

enum class ScriptOp {
    tap,
    type,
    submit,
    drag,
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
    echo,
    key,
    expectFocus,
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
    int rgba[4] = {0, 0, 0, 0};  // expect-color: bytes 0 to 255
};
