#pragma once
// Push tokens, push messages, dynamic links and the share text: built with the messaging
// work. Present so the scene holds all sixteen managers.

#include "engine/Singleton.h"

class AppManager final : public Singleton<AppManager> {
};
