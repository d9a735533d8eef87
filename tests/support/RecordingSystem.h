/*
 * Records requests to the system in public lists and answers from public fields that a test sets
 * beforehand. Nothing reaches the real device: toasts, shares and links end up in their lists, and
 * Quit only counts. The clipboard and orientation also keep a current value, so code that sets one
 * can read it back.
 */
#pragma once

// System services for unit tests: every call is recorded for the test to check.

#include "platform/system/System.h"

#include <string>
#include <vector>

struct SharedText {
    std::string text;
    std::string subject;
};

class RecordingSystem final : public ISystem {
public:
    void ShowToast(const std::string& text) override { toasts.push_back(text); }
    void Share(const std::string& text, const std::string& subject) override { shares.push_back({ text, subject }); }
    bool SetClipboard(const std::string& text) override
    {
        // The attempt is recorded even when clipboardWorks is false; `clipboard` then keeps its
        // old text, as a refused write would.
        clipboardWrites.push_back(text);
        if (clipboardWorks)
            clipboard = text;
        return clipboardWorks;
    }
    std::string GetClipboard() override { return clipboard; }
    bool OpenURL(const std::string& url) override
    {
        openedUrls.push_back(url);
        return openUrlResult;
    }
    void Quit() override { ++quitCount; }
    void SetOrientation(ScreenOrientation value) override
    {
        orientation = value;
        // Setting the same orientation again adds another entry, so the list shows calls, not
        // distinct changes.
        orientationChanges.push_back(value);
    }
    ScreenOrientation Orientation() const override { return orientation; }
    bool IsMobilePlatform() const override { return isMobile; }

    const std::string& LastToast() const
    {
        // The result is a reference, so the empty answer needs a string that outlives the call. A
        // returned reference to a real toast may dangle once another toast is added.
        static const std::string none;
        return toasts.empty() ? none : toasts.back();
    }

    std::vector<std::string> toasts;
    std::vector<SharedText> shares;
    std::string clipboard;
    std::vector<std::string> clipboardWrites;
    std::vector<std::string> openedUrls;
    std::vector<ScreenOrientation> orientationChanges;
    ScreenOrientation orientation = ScreenOrientation::portrait;
    int quitCount = 0;
    bool openUrlResult = true; // what OpenURL answers
    bool isMobile = false; // what IsMobilePlatform answers
    bool clipboardWorks = true; // what SetClipboard answers
};
