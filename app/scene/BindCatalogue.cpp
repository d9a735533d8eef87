#include "app/scene/Bindings.h"

// FIXME: the catalogue managers' scene fields are set here once they exist.
void BindCatalogue(AppSceneObjects&) {}
