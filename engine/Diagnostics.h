#pragma once
// Where the engine reports faults it survives (a routine that threw, a missing clip).
// The shell points this at the platform log.

#include <functional>
#include <string>

enum class EngineMessageLevel { info, warning, error };

void SetEngineMessageSink(std::function<void(EngineMessageLevel, const std::string&)> sink);
void EngineMessage(EngineMessageLevel level, const std::string& text);
