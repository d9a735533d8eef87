#pragma once
// Owns the running routines and resumes them at the frame's fixed points.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Ref.h"
#include "engine/Routine.h"

class Component;

class RoutineRunner {
public:
    RoutineRunner();
    ~RoutineRunner();
    RoutineRunner(const RoutineRunner&) = delete;
    RoutineRunner& operator=(const RoutineRunner&) = delete;

    RoutineHandle Start(Routine routine, Component* owner);
    void Stop(RoutineHandle handle);
    void StopAllOf(const Component* owner);
    bool IsRunning(RoutineHandle handle) const;
    std::size_t Count() const;

    // Step 5 of the frame: time waits, next-frame waits and conditions.
    void ResumeFrameWaits();
    // Step 6: end-of-frame waits.
    void ResumeEndOfFrameWaits();

    RoutineClock clock;

private:
    struct Entry {
        std::uint64_t id;
        Routine::Handle handle;
        Ref<Component> owner;
        bool hasOwner;
        bool stopped = false;
    };
    void Resume(Entry& entry);
    bool OwnerGone(const Entry& entry) const;
    void Sweep();

    std::vector<std::unique_ptr<Entry>> entries;
    std::uint64_t nextId = 1;
    std::uint64_t running = 0;
    RoutineRunner* previous = nullptr;
};
