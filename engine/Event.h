#pragma once
// A list of listeners. Listeners bound where the scene is laid out run first, then those
// added by code, each group in the order added. RemoveAllListeners drops only the code
// listeners.

#include <functional>
#include <vector>

template <typename... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    void AddSceneListener(Listener listener) { sceneListeners.push_back(std::move(listener)); }
    void AddListener(Listener listener) { codeListeners.push_back(std::move(listener)); }
    void RemoveAllListeners() { codeListeners.clear(); }

    void Invoke(Args... args) const {
        // Copies: a listener may add or remove listeners.
        auto scene = sceneListeners;
        auto code = codeListeners;
        for (auto& l : scene)
            if (l) l(args...);
        for (auto& l : code)
            if (l) l(args...);
    }

    std::size_t SceneListenerCount() const { return sceneListeners.size(); }
    std::size_t ListenerCount() const { return codeListeners.size(); }

private:
    std::vector<Listener> sceneListeners;
    std::vector<Listener> codeListeners;
};
