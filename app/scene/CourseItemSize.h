#pragma once

// A course item is a square card; the home rows are as high as one.
constexpr float courseItemSize = 128;
