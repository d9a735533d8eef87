/*
 * Keeps a list of started routines and resumes each one when its recorded wait is over. Start runs
 * the first step at once; the two Resume...Waits passes, called once per frame stage, do the rest.
 * Stopping only marks an entry, and Sweep later destroys the frame and drops it. The running
 * counter tells whether a routine is executing, possibly nested, in which case Stop and StopAllOf
 * leave the sweep to a later call.
 */
#include "engine/RoutineRunner.h"

#include <exception>
#include <string>

#include "engine/Component.h"
#include "engine/Diagnostics.h"
#include "engine/SceneObject.h"

namespace {
RoutineRunner* currentRunner = nullptr;
// Read by waits when no runner exists; its times and frame stay at zero.
const RoutineClock fallbackClock{};
}

const RoutineClock& CurrentRoutineClock() { return currentRunner ? currentRunner->clock : fallbackClock; }

// The newest runner supplies the clock; the one before it is remembered and put back on
// destruction.
RoutineRunner::RoutineRunner() : previous(currentRunner) { currentRunner = this; }

RoutineRunner::~RoutineRunner() {
    for (auto& e : entries)
        if (e->handle) e->handle.destroy();
    if (currentRunner == this) currentRunner = previous;
}

RoutineHandle RoutineRunner::Start(Routine routine, Component* owner) {
    auto handle = routine.Release();
    if (!handle) return {};
    auto entry = std::make_unique<Entry>(Entry{nextId++, handle, Ref<Component>(owner), owner != nullptr});
    // The entry is held by pointer, so it stays put when the first step starts further routines
    // and the vector grows.
    Entry* raw = entry.get();
    entries.push_back(std::move(entry));
    RoutineHandle result{raw->id};
    Resume(*raw);
    return result;
}

void RoutineRunner::Stop(RoutineHandle handle) {
    for (auto& e : entries)
        if (e->id == handle.id) e->stopped = true;
    // A coroutine's frame must not be destroyed while it executes, and a routine may stop itself.
    if (running == 0) Sweep();
}

void RoutineRunner::StopAllOf(const Component* owner) {
    for (auto& e : entries)
        if (e->hasOwner && e->owner.Get() == owner) e->stopped = true;
    if (running == 0) Sweep();
}

bool RoutineRunner::IsRunning(RoutineHandle handle) const {
    for (auto& e : entries)
        if (e->id == handle.id) return !e->stopped && e->handle && !e->handle.done();
    return false;
}

std::size_t RoutineRunner::Count() const {
    std::size_t n = 0;
    for (auto& e : entries)
        if (!e->stopped) ++n;
    return n;
}

bool RoutineRunner::OwnerGone(const Entry& entry) const {
    if (!entry.hasOwner) return false;
    Component* owner = entry.owner.Get();
    // An inactive owner ends its routines at the next check rather than pausing them. Routines
    // started without an owner are exempt.
    return owner == nullptr || !owner->Object().ActiveInHierarchy();
}

void RoutineRunner::Resume(Entry& entry) {
    auto& promise = entry.handle.promise();
    // Cleared before resuming, so the routine's next wait starts from a blank record.
    promise.wait = RoutineWait::none;
    promise.until = nullptr;
    ++running;
    entry.handle.resume();
    --running;
    if (promise.failure) {
        try {
            std::rethrow_exception(promise.failure);
        } catch (const std::exception& e) {
            EngineMessage(EngineMessageLevel::error, std::string("a routine failed: ") + e.what());
        } catch (...) {
            EngineMessage(EngineMessageLevel::error, "a routine failed");
        }
        promise.failure = nullptr;
    }
    // Also true after an exception, so a failed routine is reported once and then dropped.
    if (entry.handle.done()) entry.stopped = true;
}

void RoutineRunner::ResumeFrameWaits() {
    // Routines started while this runs wait for the next pass.
    const std::size_t count = entries.size();
    // Indexing rather than iterators, because a resumed routine may append entries and reallocate
    // the vector.
    for (std::size_t i = 0; i < count; ++i) {
        Entry& e = *entries[i];
        if (e.stopped) continue;
        if (OwnerGone(e)) {
            e.stopped = true;
            continue;
        }
        auto& p = e.handle.promise();
        bool ready = false;
        switch (p.wait) {
        case RoutineWait::seconds: ready = clock.scaledTime >= p.wakeTime; break;
        case RoutineWait::secondsRealtime: ready = clock.unscaledTime >= p.wakeTime; break;
        // Strictly greater: a routine suspended in frame 7 wakes in frame 8.
        case RoutineWait::nextFrame: ready = clock.frame > p.suspendedFrame; break;
        case RoutineWait::until: ready = !p.until || p.until(); break;
        case RoutineWait::none: ready = true; break;
        // Left waiting here; ResumeEndOfFrameWaits picks these up.
        case RoutineWait::endOfFrame: break;
        }
        if (ready) Resume(e);
    }
    Sweep();
}

void RoutineRunner::ResumeEndOfFrameWaits() {
    const std::size_t count = entries.size();
    // Each entry is visited once, so a routine that waits for the end of frame again in its loop
    // resumes on the next call, not in this one.
    for (std::size_t i = 0; i < count; ++i) {
        Entry& e = *entries[i];
        if (e.stopped || e.handle.promise().wait != RoutineWait::endOfFrame) continue;
        if (OwnerGone(e)) {
            e.stopped = true;
            continue;
        }
        Resume(e);
    }
    Sweep();
}

void RoutineRunner::Sweep() {
    std::erase_if(entries, [](const std::unique_ptr<Entry>& e) {
        if (!e->stopped) return false;
        // The entry holds a bare handle, so the frame is freed by hand; this also runs the
        // destructors of the routine's live locals.
        if (e->handle) e->handle.destroy();
        return true;
    });
}
