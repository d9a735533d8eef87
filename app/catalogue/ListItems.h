#pragma once
// Taking list items from the scene's item pool for the catalogue lists.

#include <string>

#include "engine/Ref.h"

class ItemPool;
class SceneObject;

// An item made from the named template, placed under `list` as its last child with its
// own local layout; none (after a log line) when there is no pool or no such template.
// `pool` is the manager's scene-set pool; when unset the scene's pool is looked up.
SceneObject* TakeListItem(Ref<ItemPool>& pool, const std::string& templateName, SceneObject& list);

struct ServerReply;

// Why a reply could not be read as a JSON object, for the log.
std::string UnreadableReply(const ServerReply& reply);
