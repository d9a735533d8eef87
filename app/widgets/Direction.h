#pragma once
// Orientation stored on a seek bar. The bar always works along the horizontal axis.

enum class Direction { Horizontal = 0, Vertical = 1 };
