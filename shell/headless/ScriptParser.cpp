/*
 * Turns the text of a headless script into a list of checked commands, one per line, or into a
 * single error that names the bad line. Parse cuts the script at newlines and hands each piece to
 * ParseLine, which looks the first word up in a table and then lets a switch read the arguments
 * that command takes. The helpers share one cursor, a view called `rest`, from which words are
 * taken off the front; a command is accepted once its arguments fit and nothing unexpected is left
 * over. Views point into the line being parsed, so whatever a command keeps is copied into its own
 * strings.
 */
#include "shell/headless/ScriptParser.h"

#include "shell/headless/PushMessageScript.h"
#include <cctype>

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace {

// Longest wait a script may ask for; a longer one is taken for a typo.
constexpr double maxWaitSeconds = 600;

// Carriage return counts as a blank, so a script with CRLF line ends parses the same: the '\r'
// left before each '\n' is trimmed away with the other blanks.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Splits off the first word; `rest` gets what follows, leading blanks removed.
std::string_view NextWord(std::string_view& rest) {
    // Trimming both before and after the cut is what lets callers use `rest.empty()` to mean "no
    // more arguments". With "  drag  a 5 " the word is "drag" and `rest` becomes "a 5". An empty
    // word comes back only when nothing but blanks was left, which callers use as the sign of a
    // missing argument.
    rest = Trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && !IsSpace(rest[end])) ++end;
    std::string_view word = rest.substr(0, end);
    rest = Trim(rest.substr(end));
    return word;
}

// Removes one pair of enclosing quotes and nothing else: there are no escapes, and quotes inside
// the text stay. So `"a "b" c"` gives `a "b" c`. The size test keeps a lone `"` as it is, since
// its first and last character are the same one. Quotes are how a script writes an empty text or
// one with blanks at its ends.
std::string Unquote(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// Accepts a number only if it fills the whole word, so "5s" fails on the end pointer. `from_chars`
// ignores the locale and takes no leading plus, hence the plus is removed by hand; it does read
// "inf" and "nan", which the finite test turns away.
bool ParseNumber(std::string_view text, double& out) {
    if (text.empty()) return false;
    if (text.front() == '+') text.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(out);
}

// Reads NAME or NAME#K. "coin#2" gives name "coin" and index 2; plain "coin" leaves the index
// fields as they were, so `indexGiven` tells the two apart. The split is at the first '#', so
// "a#b#2" fails because "b#2" is no number. `why` receives a sentence fragment, since callers put
// the command name in front of it.
bool ParseSelector(std::string_view word, ObjectSelector& out, std::string& why) {
    if (word.empty()) {
        why = "needs an object name";
        return false;
    }
    auto hash = word.find('#');
    out.name = std::string(word.substr(0, hash));
    if (out.name.empty()) {
        why = "needs an object name before \"#\"";
        return false;
    }
    if (hash == std::string_view::npos) return true;
    std::string_view k = word.substr(hash + 1);
    int value = 0;
    auto [ptr, ec] = std::from_chars(k.data(), k.data() + k.size(), value);
    if (k.empty() || ec != std::errc() || ptr != k.data() + k.size() || value < 1) {
        why = "takes NAME#K with K a whole number from 1, not \"" + std::string(word) + "\"";
        return false;
    }
    out.index = value;
    out.indexGiven = true;
    return true;
}

// Pairs the word written in a script with its operation. A new command needs a row here and a case
// in ParseLine's switch; with the row alone, the switch would do nothing and the command would be
// accepted with its arguments unread.
struct OpName {
    const char* name;
    ScriptOp op;
};

constexpr OpName opNames[] = {
    {"tap", ScriptOp::tap},
    {"type", ScriptOp::type},
    {"submit", ScriptOp::submit},
    {"drag", ScriptOp::drag},
    {"scroll-to", ScriptOp::scrollTo},
    {"back", ScriptOp::back},
    {"wait", ScriptOp::wait},
    {"sleep", ScriptOp::sleep},
    {"wait-idle", ScriptOp::waitIdle},
    {"dump", ScriptOp::dump},
    {"screenshot", ScriptOp::screenshot},
    {"expect-text", ScriptOp::expectText},
    {"expect-visible", ScriptOp::expectVisible},
    {"expect-hidden", ScriptOp::expectHidden},
    {"expect-screen", ScriptOp::expectScreen},
    {"expect-toast", ScriptOp::expectToast},
    {"expect-color", ScriptOp::expectColor},
    {"fb-session", ScriptOp::fbSession},
    {"fb-login", ScriptOp::fbLogin},
    {"google-login", ScriptOp::googleLogin},
    {"fb-account", ScriptOp::fbAccount},
    {"google-account", ScriptOp::googleAccount},
    {"google", ScriptOp::google},
    {"echo", ScriptOp::echo},
    {"push-token", ScriptOp::pushToken},
    {"push-message", ScriptOp::pushMessage},
    {"deep-link", ScriptOp::deepLink},
    {"open-link", ScriptOp::openLink},
    {"clipboard", ScriptOp::clipboard},
    {"expect-clipboard", ScriptOp::expectClipboard},
    {"expect-setting", ScriptOp::expectSetting},
    {"offerwall", ScriptOp::offerwall},
    {"ads", ScriptOp::ads},
    {"app-pause", ScriptOp::appPause},
    {"expect-video", ScriptOp::expectVideo},
    {"video-seek", ScriptOp::videoSeek},
    {"wait-video-frame", ScriptOp::waitVideoFrame},
    {"key", ScriptOp::key},
    {"expect-focus", ScriptOp::expectFocus},
};

// Compares contents, not pointers, and is exact: case matters, and an empty word matches none of
// the lists used here, so a missing choice is refused along with a wrong one.
bool OneOf(std::string_view word, const std::vector<const char*>& choices) {
    for (const char* c : choices)
        if (word == c) return true;
    return false;
}

// Builds the list shown in error messages, such as "ok|fail", from the same vector that OneOf
// tests, so message and check cannot drift apart.
std::string Choices(const std::vector<const char*>& choices) {
    std::string out;
    for (const char* c : choices) {
        if (!out.empty()) out += "|";
        out += c;
    }
    return out;
}

// --- Offerwall, ads and pause: the grammar of their commands. ---

constexpr const char* offerwallUsage =
    "offerwall takes connect ok|fail|hold, disconnect, content NAME|* ready|fail|hold or earn POINTS (1 to 100000)";
constexpr const char* adsUsage = "ads takes interstitial ready|fail|hold, rewarded on|off, offerwall on|off or watch";

// The six-digit cap comes before `stol` so that the conversion cannot overflow and throw; the
// upper limit 100000 itself has six digits. Leading zeros pass within that length: "000005" is 5,
// while "0000005" is refused for its length.
bool IsPoints(const std::string& word) {
    if (word.empty() || word.size() > 6 || word.find_first_not_of("0123456789") != std::string::npos) return false;
    const long value = std::stol(word);
    return value >= 1 && value <= 100000;
}

// Placement names as the service knows them: letters, digits, '_' and '-'.
bool IsPlacementName(const std::string& word) {
    // The star is accepted only as the whole word; "shop*" falls through to the character test and
    // fails.
    if (word == "*") return true;
    if (word.empty() || word.size() > 64) return false;
    // The cast matters because `isalnum` is undefined for negative values, which a plain char may
    // hold for bytes above 127.
    for (char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return true;
}

// Checks the word count before touching an element, so indexing stays in range even for an empty
// list. Extra words fail as well, because each form asks for its exact count.
bool ValidOfferwall(const std::vector<std::string>& w) {
    const std::vector<const char*> outcomes{"ready", "fail", "hold"};
    if (w.size() == 2 && w[0] == "connect") return OneOf(w[1], {"ok", "fail", "hold"});
    if (w.size() == 1 && w[0] == "disconnect") return true;
    if (w.size() == 3 && w[0] == "content") return IsPlacementName(w[1]) && OneOf(w[2], outcomes);
    if (w.size() == 2 && w[0] == "earn") return IsPoints(w[1]);
    return false;
}

bool ValidAds(const std::vector<std::string>& w) {
    if (w.size() == 2 && w[0] == "interstitial") return OneOf(w[1], {"ready", "fail", "hold"});
    if (w.size() == 2 && (w[0] == "rewarded" || w[0] == "offerwall")) return OneOf(w[1], {"on", "off"});
    if (w.size() == 1 && w[0] == "watch") return true;
    return false;
}

// Takes the view by value, so the caller's `rest` is not consumed. The loop ends at the first
// empty word, which NextWord returns only when the text is used up.
std::vector<std::string> Words(std::string_view rest) {
    std::vector<std::string> words;
    for (std::string_view w = NextWord(rest); !w.empty(); w = NextWord(rest)) words.emplace_back(w);
    return words;
}

}  // namespace

// An empty result has two meanings: a blank or comment line, where `error` is left untouched, and
// a failure, where it is filled in. A caller that must tell them apart has to pass in an empty
// string and look at it afterwards. A '#' starts a comment only as the first character after
// blanks; later in a line it belongs to the arguments.
std::optional<ScriptCommand> ScriptParser::ParseLine(const std::string& line, int lineNumber, std::string* error) {
    std::string_view rest = Trim(line);
    if (rest.empty() || rest.front() == '#') return std::nullopt;

    ScriptCommand command;
    command.line = lineNumber;
    // Must be set before the command word is taken off, because `fail` quotes the full line from
    // here.
    command.source = std::string(rest);
    std::string_view word = NextWord(rest);

    const OpName* found = nullptr;
    for (const OpName& o : opNames)
        if (word == o.name) found = &o;
    auto fail = [&](const std::string& why) -> std::optional<ScriptCommand> {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + why + ": " + command.source;
        return std::nullopt;
    };
    if (!found) return fail("unknown command \"" + std::string(word) + "\"");
    command.op = found->op;
    const std::string opName = found->name;
    auto noMore = [&]() { return rest.empty(); };

    std::string why;
    switch (command.op) {
    case ScriptOp::back:
        if (!noMore()) return fail("back takes nothing after it");
        break;
    case ScriptOp::tap:
    case ScriptOp::submit:
    case ScriptOp::scrollTo:
    case ScriptOp::expectVisible:
    case ScriptOp::expectHidden:
        // The name ends at the first blank, so "tap big button" reads "big" as the target and is
        // then refused for the leftover "button".
        if (!ParseSelector(NextWord(rest), command.target, why)) return fail(opName + " " + why);
        if (!noMore()) return fail(opName + " takes one object name");
        break;
    case ScriptOp::type:
    case ScriptOp::expectText:
        if (!ParseSelector(NextWord(rest), command.target, why)) return fail(opName + " " + why);
        // Tested before the quotes come off: a missing text is an error, but `""` is a real
        // argument and yields an empty text.
        if (rest.empty()) return fail(opName + " needs a text after the name (\"\" for an empty one)");
        command.text = Unquote(rest);
        break;
    case ScriptOp::drag: {
        if (!ParseSelector(NextWord(rest), command.target, why)) return fail("drag " + why);
        // The two declarators are evaluated in order, so DX is taken before DY.
        std::string_view x = NextWord(rest), y = NextWord(rest);
        if (!ParseNumber(x, command.dx) || !ParseNumber(y, command.dy) || !noMore())
            return fail("drag takes NAME DX DY with two numbers");
        break;
    }
    case ScriptOp::wait:
    case ScriptOp::sleep: {
        std::string_view s = NextWord(rest);
        // Zero is allowed here, unlike for wait-idle, whose bound must be above zero.
        if (!ParseNumber(s, command.seconds) || command.seconds < 0 || command.seconds > maxWaitSeconds || !noMore())
            return fail(opName + " takes a number of seconds from 0 to " + std::to_string(int(maxWaitSeconds)));
        command.secondsGiven = true;
        break;
    }
    case ScriptOp::waitIdle:
        // Without a number `secondsGiven` stays unset, which separates "no bound written" from a
        // bound that was given.
        if (!rest.empty()) {
            std::string_view s = NextWord(rest);
            if (!ParseNumber(s, command.seconds) || command.seconds <= 0 || command.seconds > maxWaitSeconds || !noMore())
                return fail("wait-idle takes an optional bound in seconds, above 0 and at most " +
                            std::to_string(int(maxWaitSeconds)));
            command.secondsGiven = true;
        }
        break;
    case ScriptOp::dump:
    case ScriptOp::screenshot:
        command.text = Unquote(rest);
        // Tested after the quotes come off, so `dump ""` is refused just like a bare `dump`.
        if (command.text.empty()) return fail(opName + " needs a file name");
        break;
    case ScriptOp::expectScreen:
        command.text = std::string(NextWord(rest));
        if (command.text.empty() || !noMore()) return fail("expect-screen takes one screen name");
        break;
    case ScriptOp::fbAccount:
    case ScriptOp::googleAccount:
        command.text = std::string(NextWord(rest));
        if (command.text.empty() || !noMore()) return fail(opName + " takes one account id");
        break;
    case ScriptOp::expectColor: {
        if (!ParseSelector(NextWord(rest), command.target, why)) return fail("expect-color " + why);
        // `channel` is a reference, so each value is written straight into the command. A missing
        // word arrives empty and is caught before the range test; "256", "-1" and "12x" fail as
        // well.
        for (int& channel : command.rgba) {
            std::string_view c = NextWord(rest);
            auto [ptr, ec] = std::from_chars(c.data(), c.data() + c.size(), channel);
            if (c.empty() || ec != std::errc() || ptr != c.data() + c.size() || channel < 0 || channel > 255)
                return fail("expect-color takes NAME R G B A with four whole numbers from 0 to 255");
        }
        if (!noMore()) return fail("expect-color takes NAME R G B A with four whole numbers from 0 to 255");
        break;
    }
    case ScriptOp::expectToast:
        if (rest.empty()) return fail("expect-toast needs a text");
        command.text = Unquote(rest);
        break;
    case ScriptOp::echo:
        command.text = Unquote(rest);
        break;
    case ScriptOp::pushToken:
        if (rest.empty()) return fail("push-token needs a token");
        command.text = Unquote(rest);
        break;
    case ScriptOp::pushMessage: {
        if (rest.empty()) return fail("push-message needs a JSON object");
        command.text = std::string(rest);
        // The message is parsed here so that a mistake is reported with its line number. The
        // result is used just as a yes or no; the command carries the raw JSON text, taken to the
        // end of the line so it may contain blanks.
        if (!PushMessageScript::Parse(command.text, &why)) return fail("push-message takes " + why);
        break;
    }
    case ScriptOp::deepLink:
    case ScriptOp::openLink: {
        std::string_view link = NextWord(rest);
        if (link.empty() || !noMore()) return fail(opName + (command.op == ScriptOp::deepLink ? " takes one address or none" : " takes one address"));
        // The word none is special for deep-link alone; after open-link it is kept as an ordinary
        // address.
        command.none = command.op == ScriptOp::deepLink && link == "none";
        command.text = std::string(link);
        break;
    }
    case ScriptOp::expectClipboard:
        if (rest.empty()) return fail("expect-clipboard needs a text (\"\" for an empty one)");
        command.text = Unquote(rest);
        break;
    case ScriptOp::expectSetting:
        command.key = std::string(NextWord(rest));
        if (command.key.empty() || rest.empty())
            return fail("expect-setting takes KEY TEXT or KEY none (\"\" for an empty text)");
        // Compared before unquoting, so `KEY none` means the key does not exist while `KEY "none"`
        // expects the stored text none.
        command.none = rest == "none";
        command.text = Unquote(rest);
        break;
    case ScriptOp::clipboard: {
        static const std::vector<const char*> choices{"ok", "fail"};
        std::string_view choice = NextWord(rest);
        if (!OneOf(choice, choices) || !noMore()) return fail(opName + " takes " + Choices(choices));
        command.text = std::string(choice);
        break;
    }
    case ScriptOp::key: {
        static const std::vector<const char*> keys{"tab", "shift-tab", "enter", "space", "left", "right", "up", "down", "escape"};
        std::string_view choice = NextWord(rest);
        if (!OneOf(choice, keys) || !noMore()) return fail("key takes " + Choices(keys));
        command.text = std::string(choice);
        break;
    }
    case ScriptOp::expectFocus:
        // The word none is not flagged here; it travels on in `text` like an object name.
        command.text = std::string(NextWord(rest));
        if (command.text.empty() || !noMore()) return fail("expect-focus takes one object name or none");
        break;
    case ScriptOp::fbSession:
    case ScriptOp::fbLogin:
    case ScriptOp::googleLogin: {
        static const std::vector<const char*> session{"on", "off"}, facebook{"ok", "cancel", "error"},
            google{"ok", "cancel", "fail"};
        // Each command has its own list: "error" is valid for fb-login but not for google-login,
        // which takes "fail".
        const std::vector<const char*>& choices = command.op == ScriptOp::fbSession ? session
                                                  : command.op == ScriptOp::fbLogin ? facebook
                                                                                    : google;
        std::string_view choice = NextWord(rest);
        if (!OneOf(choice, choices) || !noMore()) return fail(opName + " takes " + Choices(choices));
        command.text = std::string(choice);
        break;
    }
    case ScriptOp::google: {
        std::string_view choice = NextWord(rest);
        if (!OneOf(choice, {"silent", "disconnect"}) || !noMore()) return fail("google takes silent|disconnect");
        command.text = std::string(choice);
        break;
    }
    case ScriptOp::offerwall:
        command.words = Words(rest);
        if (!ValidOfferwall(command.words)) return fail(offerwallUsage);
        break;
    case ScriptOp::ads:
        command.words = Words(rest);
        if (!ValidAds(command.words)) return fail(adsUsage);
        break;
    case ScriptOp::appPause: {
        std::string_view choice = NextWord(rest);
        if (!OneOf(choice, {"on", "off"}) || !noMore()) return fail("app-pause takes on|off");
        command.text = std::string(choice);
        break;
    }
    case ScriptOp::expectVideo: {
        static const std::vector<const char*> states{"playing", "paused", "stopped", "error"};
        std::string_view choice = NextWord(rest);
        if (!OneOf(choice, states) || !noMore()) return fail("expect-video takes " + Choices(states));
        command.text = std::string(choice);
        break;
    }
    case ScriptOp::videoSeek: {
        std::string_view s = NextWord(rest);
        if (!ParseNumber(s, command.seconds) || command.seconds < 0 || command.seconds > 24 * 3600 || !noMore())
            return fail("video-seek takes a position in seconds from 0 to 86400");
        command.secondsGiven = true;
        break;
    }
    case ScriptOp::waitVideoFrame:
        if (!noMore()) return fail("wait-video-frame takes nothing after it");
        break;
    }
    return command;
}

// All or nothing: the first bad line clears the commands gathered so far, so a result with an
// error never carries half a script. Blank and comment lines add no command but still count, which
// keeps the numbers in messages equal to those in the script.
ScriptParseResult ScriptParser::Parse(const std::string& script) {
    ScriptParseResult result;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start <= script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        ++lineNumber;
        std::string line = script.substr(start, end - start);
        if (line.find('\0') != std::string::npos) {
            result.error = "line " + std::to_string(lineNumber) + ": holds a NUL character";
            result.commands.clear();
            return result;
        }
        // Fresh for each line, because an empty string is how a skipped line is told from a failed
        // one.
        std::string error;
        if (auto command = ParseLine(line, lineNumber, &error)) {
            result.commands.push_back(std::move(*command));
        } else if (!error.empty()) {
            result.error = error;
            result.commands.clear();
            return result;
        }
        // The last line has no newline after it, so reaching the end of the text stops the loop. A
        // script ending in a newline, such as "back\n", yields one more empty line, which is
        // skipped.
        if (end == script.size()) break;
        start = end + 1;
    }
    return result;
}
