#pragma once
// Reads a headless script: one command per line, "#" starts a comment line, blank
// lines are skipped. The whole script is checked before anything runs, so a typo on
// line 40 fails at once instead of after a long walk.
//
//   tap NAME[#K]              press and release at the centre of the K-th visible NAME
//   type NAME TEXT            focus the text input NAME and set its text as a user would
//   submit NAME               end editing of the text input NAME (the Enter key)
//   drag NAME DX DY           press at NAME's centre, move by (DX, DY), release
//   back                      the device's back key
//   wait SECONDS              run frames of 1/60 s for that long (virtual clock)
//   sleep SECONDS             wait that long in real time, frames running at about 60 a second
//   wait-idle [SECONDS]       run frames until no request is in flight and no picture queued
//   dump FILE                 write the scene tree as JSON
//   screenshot FILE           write a picture of the current frame (when a renderer exists)
//   expect-text NAME TEXT     the label of NAME (or its first label) reads TEXT
//   expect-visible NAME       NAME is shown
//   expect-hidden NAME        NAME exists and is not shown
//   expect-screen NAME        the navigation's current screen is NAME
//   expect-toast TEXT         a toast with TEXT was shown since the last expect-toast
//   fb-session on|off         the simulated Facebook holds a session or not
//   fb-login ok|cancel|error  how the next simulated Facebook log-in ends
//   google-login ok|cancel|fail  how the next simulated Google sign-in ends
//   fb-account ID             the account the simulated Facebook signs in as (e.g. fb-1002)
//   google-account ID         the account the simulated Google Sign-In uses (e.g. g-2001)
//   google silent|disconnect  the controls of the Google account: a sign-in without asking,
//                             or withdrawing the app's access
//   echo TEXT                 print TEXT (a title for the step that follows)
//
//   offerwall connect ok|fail|hold      how the offerwall's connection attempts end (a held one ends
//                                       when this changes)
//   offerwall disconnect                the offerwall service loses its connection
//   offerwall content NAME|* ready|fail|hold   how content requests of a placement (* all) end
//   offerwall earn POINTS               the user earns POINTS in the shown placement (reward callback)
//   ads interstitial ready|fail|hold    how interstitial loads end
//   ads rewarded on|off                 a rewarded video is available or not
//   ads offerwall on|off                the ad service's offerwall is available or not
//   ads watch                           the shown rewarded video is watched to its end (reward callback)
//   app-pause on|off                    the app is paused (sent to the background) or resumed
//   push-token TEXT           the push service issues the token TEXT
//   push-message JSON         a push message arrives (see PushMessageScript.h); a bad one
//                             refuses the script
//   deep-link URL|none        a dynamic-link event with that deep link, or with none
//   open-link URL             the user opens a whole dynamic link; the simulated service
//                             resolves it (its host must be the app's dynamic-link domain)
//   clipboard ok|fail         whether the next clipboard writes succeed
//   expect-clipboard TEXT     the clipboard holds TEXT
//   expect-setting KEY TEXT|none  the stored setting KEY holds TEXT, or does not exist
//                             (write "none" in quotes for the text none)
//
// TEXT is the rest of the line; wrap it in double quotes to keep leading or trailing
// spaces or to give an empty text.

#include <optional>
#include <string>
#include <vector>

#include "shell/headless/ScriptCommand.h"

struct ScriptParseResult {
    std::vector<ScriptCommand> commands;
    std::optional<std::string> error;  // "line N: ..." when the script is refused
};

class ScriptParser {
public:
    static ScriptParseResult Parse(const std::string& script);
    // One line; none for blank and comment lines. `error` is set when the line is refused.
    static std::optional<ScriptCommand> ParseLine(const std::string& line, int lineNumber, std::string* error);
};
