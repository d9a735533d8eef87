#include "app/scene/Bindings.h"

// FIXME: the account managers' scene fields are set here once they exist.
void BindAccount(AppSceneObjects&) {}
