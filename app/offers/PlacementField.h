#pragma once
// A placement field of the offerwall manager: a handle the service made for one
// placement name, or empty while no placement of that name was created. Callers test
// `empty()` before opening a placement.

#include <memory>
#include <utility>

#include "platform/services/Offerwall.h"

class PlacementField {
public:
    PlacementField() = default;
    PlacementField(OfferwallPlacementHandle handle) : handle(std::move(handle)) {}

    bool empty() const { return !handle; }
    explicit operator bool() const { return static_cast<bool>(handle); }
    IOfferwallPlacement* operator->() const { return handle.get(); }
    const OfferwallPlacementHandle& Handle() const { return handle; }
    bool Holds(const IOfferwallPlacement* placement) const { return handle && handle.get() == placement; }
    void Clear() { handle.reset(); }

private:
    OfferwallPlacementHandle handle;
};
