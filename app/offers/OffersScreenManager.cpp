#include "app/offers/OffersScreenManager.h"

#include "app/core/AppServices.h"

// FIXME: the points screen is not built yet; opening it only records the call.
void OffersScreenManager::InitializeOffersScreen() { AppServices::TraceServiceCall("offers", "InitializeOffersScreen"); }
